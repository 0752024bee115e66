/*
 * Computes target sizes, trail decay, the reveal threshold, echo slots and the capture interval
 * from plain numbers. No state is kept between calls. Both ScaledToBudget and PreSize round the
 * wanted size first and then pass it through FitBudget, which alone enforces the pixel limit.
 */
#include "pipeline/PassRules.h"

#include <algorithm>
#include <cmath>

namespace kf {
namespace {

constexpr double kMemoryPixelBudget = 2073600.0; // 1920 × 1080

int RoundHalfAway(float value) {
    return static_cast<int>(std::lround(value));
}

// Scales (w, h) down to the budget keeping the aspect; each side truncated and kept at least 8.
Size FitBudget(int width, int height, double budget) {
    const double pixels = static_cast<double>(width) * height;
    if (pixels <= budget)
        return {width, height};
    // 3840 × 2160 against a budget of 2073600 is four times too many pixels, so the factor is 0.5
    // and the result 1920 × 1080. The floor of 8 wins over the budget for very thin sizes.
    const double factor = 1.0 / std::sqrt(pixels / budget);
    return {std::max(8, static_cast<int>(width * factor)), std::max(8, static_cast<int>(height * factor))};
}

} // namespace

float TrailDecay(float decayParam, float dt) {
    const double factor = std::clamp(static_cast<double>(decayParam), 0.0, 0.999);
    // A parameter of 0.9 stays 0.9 at 1/60 s and becomes 0.9² = 0.81 at 1/30 s, so trails fade
    // equally fast at either rate.
    return static_cast<float>(std::pow(factor, 60.0 * static_cast<double>(dt)));
}

float RevealThreshold(float motionSens) {
    // Falls from 0.14 at sensitivity 0 to 0.03 at 1: higher sensitivity lets smaller changes
    // count.
    return 0.14f - 0.11f * motionSens;
}

Size StabilisedSize(Size allocated, float renderScale, Size render) {
    Size size{std::max(1, allocated.width), std::max(1, allocated.height)};
    // Capped only when really scaling down; each side is capped by itself, so the aspect may
    // change.
    if (renderScale < 0.999f) {
        size.width = std::min(size.width, render.width);
        size.height = std::min(size.height, render.height);
    }
    return size;
}

Size ScaledToBudget(int viewportWidth, int viewportHeight, float scale) {
    const int width = std::max(8, RoundHalfAway(static_cast<float>(viewportWidth) * scale));
    const int height = std::max(8, RoundHalfAway(static_cast<float>(viewportHeight) * scale));
    return FitBudget(width, height, kMemoryPixelBudget);
}

Size PreSize(Size render, const PreSettings& settings) {
    // A fixed size is returned as it is, without the minimum or the budget.
    if (settings.fixed.width > 0 && settings.fixed.height > 0)
        return settings.fixed;
    float scale = settings.scale;
    float lines = static_cast<float>(render.height) * scale;
    // With 2160 lines and scale 0.25 the wanted 540 lines are too few, so the scale is raised to
    // 720 / 2160 and the width follows it. At 720 lines or fewer a scale below 1 becomes 1, while
    // a larger one is kept.
    if (render.height > 720) {
        if (lines < 720.0f) {
            scale = 720.0f / static_cast<float>(render.height);
            lines = 720.0f;
        }
    } else if (scale < 1.0f) {
        scale = 1.0f;
        lines = static_cast<float>(render.height);
    }
    const int width = std::max(8, RoundHalfAway(scale * static_cast<float>(render.width)));
    const int height = std::max(8, RoundHalfAway(lines));
    // Even a zero or negative budget leaves room for 4096 pixels, which keeps the division in
    // FitBudget valid.
    return FitBudget(width, height, std::max(4096.0, settings.pixelBudget));
}

int EchoSlot(int writeIndex, int samplerIndex, int echoCount) {
    const int back = 1 + std::min(samplerIndex, echoCount - 1);
    // The remainder of a negative number is negative in C++, hence the second wrap: writeIndex 1,
    // sampler 1 and count 4 give 1 - 2 = -1, then slot 3. `echoCount` must be at least 1.
    return ((writeIndex - back) % echoCount + echoCount) % echoCount;
}

float CaptureInterval(const float* delayParam, float minimumInterval) {
    return delayParam ? std::max(0.02f, *delayParam) : minimumInterval;
}

} // namespace kf
