// The size, decay and slot rules of the motion, stabilisation and memory passes, free of GL so they
// can be checked as plain arithmetic.
#pragma once

#include "pipeline/FrameSizes.h"

namespace kf {

// A decay parameter is the factor per 1/60 s: this is the factor for one frame of `dt` seconds.
// Values above 0.999 act as 0.999 so a trail always fades; negative values leave no trail.
float TrailDecay(float decayParam, float dt);

// The luma change the reveal pass counts as movement.
float RevealThreshold(float motionSens);

// The stabilised copy covers the input's allocated area, capped at the render size when scaling.
Size StabilisedSize(Size allocated, float renderScale, Size render);

// Echo and state targets: viewport × scale, at least 8 × 8, at most about 1920 × 1080 pixels.
Size ScaledToBudget(int viewportWidth, int viewportHeight, float scale);

struct PreSettings {
    float scale;
    double pixelBudget;
    Size fixed; // 0 × 0 = automatic
};
// At least 720 lines on large outputs, full size on small ones, bounded by the pixel budget.
Size PreSize(Size render, const PreSettings& settings);

// The echo slot shown as echoTex<i>, newest first; samplers beyond the count repeat the oldest.
int EchoSlot(int writeIndex, int samplerIndex, int echoCount);

// Seconds between echo captures: "Delay" when the effect has it (at least 0.02 s).
float CaptureInterval(const float* delayParam, float minimumInterval);

} // namespace kf
