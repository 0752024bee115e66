// The look's bare arithmetic as a pass of its own (see BareLook.glsl), drawn by benchmarks beside
// the plug-in's passes to show how far those are from the cost of the look itself.
#pragma once

#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

namespace kfbench {

class BareLookPass {
public:
    BareLookPass() = default;
    BareLookPass(const BareLookPass&) = delete;
    BareLookPass& operator=(const BareLookPass&) = delete;

    // Compiles the pass on the current context; the look's parameters take their default values.
    bool Create();
    // Draws the pass over its own width x height RGBA8 target at the look's clock `time` and
    // waits for it: milliseconds the GPU took, or a negative value when it could not draw.
    double Draw(int width, int height, float time = 1.0f);
    // Frees the GL objects; the context Create ran on must be current.
    void Release();

private:
    kf::gl::Program program_;
    kf::gl::ScreenQuad quad_;
    kf::gl::RenderTarget target_;
};

} // namespace kfbench
