// The size and clock rules of a frame, kept free of GL so they can be checked as plain arithmetic.
#pragma once

#include <cstdint>

namespace kf {

constexpr int kFieldWidth = 480;

// Analysis fields are 480 texels wide whatever the output; only their height follows the aspect.
int FieldHeight(uint32_t viewportWidth, uint32_t viewportHeight);

// "Auto" (index 0 or unknown), "Full", "75%", "50%". Auto keeps outputs up to about 4K at full size
// and renders larger ones at the pixel count of 4K.
float RenderScale(int optionIndex, int viewportWidth, int viewportHeight);

struct Size {
    int width;
    int height;
};
Size RenderSize(int viewportWidth, int viewportHeight, float scale);

// The frame's time step from the host clock: 1/60 s when there is no usable previous time.
float FrameStep(double now, double last);

// pow(0.9 * edgeSmooth, 60 * dt) as the fraction of the new mask taken per frame.
float MaskBlendMinimum(float edgeSmooth, float dt);

} // namespace kf
