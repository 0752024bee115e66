// The subject mask: coverage and luma per field texel, two blurs, and smoothing over time.
#pragma once

#include "gl/ScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/PassProgram.h"

namespace kf {

class MaskPasses {
public:
    MaskPasses();
    // The accessors hand out mutable programs so that the owner can compile, advance or release
    // them; Run itself never compiles, so this must be done first.
    PassProgram& MaskProgram() { return mask_; }
    PassProgram& BlurProgram() { return blur_; }
    PassProgram& SmoothProgram() { return smooth_; }

    void Run(FieldTargets& fields, const FrameState& frame, const gl::ScreenQuad& quad) const;

    // Each program's draw as Run makes it, into `target`: Run's own, or a warm-up's (Priming.h).
    void DrawMask(const gl::RenderTarget& target, const FrameState& frame, const gl::ScreenQuad& quad) const;
    void DrawBlur(const gl::RenderTarget& source, const gl::RenderTarget& target, float dirX, float dirY,
                  float passIndex, const FrameState& frame, const gl::ScreenQuad& quad) const;
    void DrawSmooth(const gl::RenderTarget& target, const FieldTargets& fields, const FrameState& frame,
                    const gl::ScreenQuad& quad) const;

private:
    PassProgram mask_;
    PassProgram blur_;
    PassProgram smooth_;
};

} // namespace kf
