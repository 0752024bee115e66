/*
 * Builds the synthetic clip that the recorder and the comparison test both render. Switch values
 * go from the two combination lists into VariantClip, which turns them into plug-in settings and a
 * picture callback, and into ReferenceName, which turns them into a file name. Changing the
 * drawing, the timing or the names therefore calls for new recordings. Each picture depends on the
 * frame number and width alone.
 */
#include "VariantClip.h"

#include <algorithm>
#include <iterator>

namespace kftest {
namespace {

constexpr uint32_t kSmallWidth = 160;
constexpr int kFrames = 16;
// Counted from 0, so each entry must stay below kFrames; 15 is the last frame drawn.
constexpr int kKeptFrames[] = {9, 12, 15};
constexpr double kFirstHostTime = 3.0;
constexpr double kFrameSeconds = 1.0 / 30.0;

uint32_t HeightOf(uint32_t width) {
    return width * 9 / 16;
}

// The figure accelerates to the right, so the spring lags it and the motion field trails it.
uint32_t FigureLeft(int frame) {
    // Frame 9 gives 12 + 81 / 3 = 39 and frame 15 gives 87, so the 36 pixel wide figure ends at
    // 123, still inside the 160 pixel grid.
    return 12 + uint32_t(frame * frame) / 3;
}

// Drawn on the small clip's grid of pixels, each `scale` pixels on a side at the larger size.
std::vector<uint8_t> Picture(int frame, uint32_t width) {
    // The width has to be a multiple of 160, since both divisions drop remainders: 960 gives
    // height 540 and scale 6, which maps back onto the same 160 by 90 grid.
    const uint32_t height = HeightOf(width), scale = width / kSmallWidth;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    const uint32_t left = FigureLeft(frame), bottom = 22, figureWidth = 36, figureHeight = 48;
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t column = 0; column < width; ++column) {
            uint8_t* p = &rgba[(size_t(row) * width + column) * 4];
            const uint32_t x = column / scale, y = row / scale;
            const bool inside =
                x >= left && x < left + figureWidth && y >= bottom && y < bottom + figureHeight;
            const uint8_t alpha = inside ? 255 : 96;
            const uint8_t r = inside ? uint8_t(200 + (x - left)) : uint8_t(40 + x);
            const uint8_t g =
                inside ? uint8_t(90 + 3 * (y - bottom)) : uint8_t(((x / 8 + y / 8) % 2) * 120 + 20);
            const uint8_t b = inside ? 70 : uint8_t(60 + y);
            // Colour may not exceed alpha in a premultiplied picture. At x = 100 the background's
            // red of 140 is cut to its alpha of 96.
            p[0] = std::min(r, alpha);
            p[1] = std::min(g, alpha);
            p[2] = std::min(b, alpha);
            p[3] = alpha;
        }
    return rgba;
}

} // namespace

std::vector<Switches> AllSwitchCombinations() {
    std::vector<Switches> all;
    for (float studio : {0.0f, 0.8f})
        for (float volume : {0.0f, 0.7f})
            for (float inertia : {0.0f, 1.5f})
                all.push_back({studio, volume, inertia});
    return all;
}

std::vector<Switches> LargeInertiaCombinations() {
    return {{0.0f, 0.0f, 1.5f, 960}};
}

std::string ReferenceName(const Switches& switches) {
    // Only on or off reaches the name, so two clips that differ just in the strength of a feature
    // would share one file.
    const auto on = [](float value) { return value > 0.0f ? "1" : "0"; };
    const std::string size = switches.width == kSmallWidth ? "" : std::to_string(switches.width) + "_";
    return size + "studio" + on(switches.studio3D) + "_volume" + on(switches.volume3D) + "_inertia" +
           on(switches.inertia) + ".png";
}

StackedClip VariantClip(const Switches& switches) {
    StackedClip clip;
    clip.width = switches.width;
    clip.height = HeightOf(switches.width);
    clip.frames = kFrames;
    clip.kept.assign(std::begin(kKeptFrames), std::end(kKeptFrames));
    clip.firstHostTime = kFirstHostTime;
    clip.frameSeconds = kFrameSeconds;
    clip.settings = {
        {"Scope", 1.0f}, // "Person": the mask follows the figure's alpha
        {"Studio_3D", switches.studio3D},
        {"Volume_3D", switches.volume3D},
        {"Inertia", switches.inertia},
    };
    // The width is captured by value because the callback is run after this function, and perhaps
    // the switches, are gone.
    clip.picture = [width = switches.width](int frame) { return Picture(frame, width); };
    return clip;
}

} // namespace kftest
