/*
 * Describes a test clip as data: its size, timing, kept frames, parameter settings and a function
 * that paints the input for a frame number. The picture depends on that number alone, so each
 * material gets the same input and only the "Material" setting differs between clips.
 */
#include "DebrisClip.h"

#include <cmath>

namespace kftest {
namespace {

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 90;
constexpr int kFrames = 60;
constexpr int kKeepEvery = 10;
constexpr double kFirstHostTime = 1.0;
constexpr double kFrameSeconds = 1.0 / 30.0;

// An opaque striped figure, 30 x 50 pixels, swinging left and right over a half-covered background.
std::vector<uint8_t> Picture(int frame) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    // The left edge runs from 20 to 110, so the 30 pixel wide figure stays at least 20 pixels
    // inside the 160 pixel frame. One full swing takes about 30 frames.
    const int left = 65 + int(std::lround(45.0 * std::sin(frame * 0.21)));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            const bool inside = int(x) >= left && int(x) < left + 30 && y >= 20 && y < 70;
            p[0] = inside ? 230 : 30;
            // Stripes are 5 rows high: rows 20 to 24 give 120, rows 25 to 29 give 220.
            p[1] = inside ? uint8_t(120 + (y / 5 % 2) * 100) : 40;
            p[2] = inside ? 60 : 70;
            p[3] = inside ? 255 : 110;
        }
    return rgba;
}

} // namespace

std::vector<DebrisMaterialOption> AllDebrisMaterials() {
    return {{"Fragment", 2}, {"Solid", 3}, {"LeafPaper", 4}, {"Water", 5},     {"Viscous", 6},
            {"GasFire", 7},  {"Light", 8}, {"Sparks", 9},    {"SandDust", 10}, {"Digital", 11}};
}

StackedClip DebrisClip(const DebrisMaterialOption& material) {
    StackedClip clip;
    clip.width = kWidth;
    clip.height = kHeight;
    clip.frames = kFrames;
    // Starts at 9 to keep the last frame of each ten: 9, 19 and so on to 59, six in all.
    for (int frame = kKeepEvery - 1; frame < kFrames; frame += kKeepEvery)
        clip.kept.push_back(frame);
    clip.firstHostTime = kFirstHostTime;
    clip.frameSeconds = kFrameSeconds;
    clip.settings = {
        {"Scope", 1.0f}, // "Person": the mask follows the figure's alpha
        {"Debris", 1.0f},
        {"Material", material.option},
    };
    clip.picture = Picture;
    return clip;
}

} // namespace kftest
