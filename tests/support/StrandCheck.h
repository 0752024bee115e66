// What any Filaro picture of a moving clip shows, whatever its record says: strands that move from frame to
// frame where the clip has lately moved, and nothing changing but the clip itself where nothing moved. Every
// recorded picture passes this too, so a record made from a broken build cannot become the measure of the
// look. Changes are taken from the frame before, so a look that restyles the whole picture, as the studio
// does, still shows its strands apart from the still backdrop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kftest {

// Compressed footage flickers by a few steps from frame to frame; motion moves pixels by far more.
constexpr int kClipNoise = 24;
// The largest channel difference of two RGBA8 pixels.
int LargestGap(const uint8_t* a, const uint8_t* b);

// Pixels where any of the clip's recent frames differs from the last one by more than noise (RGBA8, one
// size, oldest first): 1 where the clip moved, else 0.
std::vector<uint8_t> MovedPixels(const std::vector<std::vector<uint8_t>>& recentFrames);

struct StrandReport {
    // Mean largest-channel change of the output since the frame before, less the input's own change, in
    // steps of 1/255: near motion, and where nothing moved within a wide margin.
    double nearMotion = 0.0;
    double still = 0.0;
    std::string Describe() const;
};

// Two frames in a row of the output and of the input, RGBA8 of width x height; moved from MovedPixels.
struct FramePair {
    const std::vector<uint8_t>& before;
    const std::vector<uint8_t>& now;
};

// "Near" is within `reach` pixels of a moved pixel, "still" beyond twice that.
StrandReport MeasureStrands(FramePair output, FramePair input, const std::vector<uint8_t>& moved, uint32_t width,
                            uint32_t height, int reach);

// The picture resampled to another size, nearest pixel, as a stand-in for the input the plug-in sees.
std::vector<uint8_t> Resized(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint32_t toWidth,
                             uint32_t toHeight);

// Adds a failure unless the effect drew near the motion and left the still part of the picture alone.
void ExpectStrandsOnlyNearMotion(const StrandReport& report, const std::string& name);

} // namespace kftest
