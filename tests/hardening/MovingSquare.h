// The clip the hardening tests, the fuzz target and the soak feed the plug-in: a light grey square crossing
// a still, darker grey background. Both are without colour, so any colour in the output is the effect's
// strands, and they must show only where the square has just been.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kfhard {

constexpr double kTwoPi = 6.283185307179586;

struct SquarePath {
    uint32_t width = 64;
    uint32_t height = 36;
    double periodSeconds = 2.0; // one trip across and back

    uint32_t Side() const { return height / 3 > 2 ? height / 3 : 2; }
    // Left edge at host time t: sweeps the middle band from edge to edge, so the top and bottom rows stay
    // still.
    uint32_t LeftAt(double t) const {
        const double phase = 0.5 - 0.5 * std::cos(kTwoPi * std::fmod(t, periodSeconds) / periodSeconds);
        return static_cast<uint32_t>(std::lround(phase * (width - Side())));
    }
    uint32_t Bottom() const { return (height - Side()) / 2; }

    // RGBA8 pixels in GL row order (bottom row first), opaque.
    std::vector<uint8_t> PictureAt(double t) const {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        const uint32_t left = LeftAt(t), bottom = Bottom(), side = Side();
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const bool inside = x >= left && x < left + side && y >= bottom && y < bottom + side;
                uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = p[1] = p[2] = inside ? 230 : static_cast<uint8_t>(50 + (x * 7 + y * 3) % 20);
                p[3] = 255;
            }
        return rgba;
    }
};

} // namespace kfhard
