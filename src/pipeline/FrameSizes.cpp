/*
 * Derives a frame's sizes, its time step and the mask's blend floor from plain numbers. The
 * functions keep no state, so equal arguments give equal results and the call order is free; the
 * scale RenderScale picks is meant to be passed to RenderSize. Degenerate input is turned into a
 * usable value rather than reported.
 */
#include "pipeline/FrameSizes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kf {

// 1920 × 1080 gives 1080 * 480 / 1920 = 270 rows. A zero side counts as 1, which also avoids
// dividing by zero.
int FieldHeight(uint32_t viewportWidth, uint32_t viewportHeight) {
    const double height = std::round(std::max(viewportHeight, 1u) * static_cast<double>(kFieldWidth) /
                                     std::max(viewportWidth, 1u));
    // A host may declare any 32-bit size: held at the largest int, such a field simply cannot be
    // made and the frame fails, instead of the conversion being undefined.
    return static_cast<int>(std::clamp(height, 16.0, static_cast<double>(std::numeric_limits<int>::max())));
}

float RenderScale(int optionIndex, int viewportWidth, int viewportHeight) {
    switch (optionIndex) {
    case 1:
        return 1.0f;
    case 2:
        return 0.75f;
    case 3:
        return 0.5f;
    default: {
        const double pixels = static_cast<double>(viewportWidth) * viewportHeight;
        // The root turns a pixel ratio into a per-side factor: 7680 × 4320 has four times the
        // pixels, so each side is halved.
        const double scale = pixels > 1.0 ? std::sqrt(8294400.0 / pixels) : 1.0;
        // Below 0.92 only, so a slightly larger output stays at full size: 4096 × 2160 gives about
        // 0.97 and returns 1.
        return pixels > 1.0 && scale < 0.92 ? static_cast<float>(scale) : 1.0f;
    }
    }
}

Size RenderSize(int viewportWidth, int viewportHeight, float scale) {
    const float width = std::round(static_cast<float>(viewportWidth) * scale);
    const float height = std::round(static_cast<float>(viewportHeight) * scale);
    return {std::max(16, static_cast<int>(width)), std::max(16, static_cast<int>(height))};
}

float FrameStep(double now, double last) {
    // A negative `last` means no previous time; a clock that stood still or ran backwards is
    // treated the same way.
    if (last < 0.0 || last >= now)
        return 1.0f / 60.0f;
    // Bounds the step both ways: a half-second stall advances the effect by 1/15 s only.
    return static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
}

float MaskBlendMinimum(float edgeSmooth, float dt) {
    // Written as a negated comparison so that NaN also takes the new mask whole.
    if (!(edgeSmooth > 0.001f))
        return 1.0f;
    const float base = 0.9f * edgeSmooth;
    const float exponent = 60.0f * dt;
    // The exponent makes the blend independent of frame rate: with edgeSmooth 0.5, one step of
    // 1/60 s gives 1 - 0.45 = 0.55, and one of 1/30 s gives 1 - 0.45² = 0.7975, the same as two
    // short steps.
    return static_cast<float>(1.0 - std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

} // namespace kf
