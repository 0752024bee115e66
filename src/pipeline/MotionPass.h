// The motion field: where the picture changes from frame to frame, at field resolution.
#pragma once

#include "gl/ScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/PassProgram.h"

namespace kf {

class MotionPass {
public:
    MotionPass();
    PassProgram& Program() { return program_; }

    // `decay` is the per-frame factor (TrailDecay).
    void Run(FieldTargets& fields, const FrameState& frame, float sens, float decay,
             const gl::ScreenQuad& quad) const;
    // The draw as Run makes it, into `target`: Run's own, or a warm-up's (Priming.h).
    void Draw(const gl::RenderTarget& target, const FieldTargets& fields, const FrameState& frame, float sens,
              float decay, const gl::ScreenQuad& quad) const;

private:
    PassProgram program_;
};

} // namespace kf
