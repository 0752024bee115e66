// The body's velocity and the inertial spring that lags behind it, at field resolution, and the
// low-passed displacement that big outputs read instead of filtering per pixel.
#pragma once

#include "gl/ScreenQuad.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/PassProgram.h"

namespace kf {

class PhysicsPasses {
public:
    PhysicsPasses();
    PassProgram& FlowInputsProgram() { return flowInputs_; }
    PassProgram& PhysicsProgram() { return physics_; }
    PassProgram& InertiaProgram() { return inertia_; }

    // Uses this frame's step (the frame clock has run).
    void Run(FieldTargets& fields, const FrameState& frame, float inertia, const gl::ScreenQuad& quad) const;
    void RunInertiaField(FieldTargets& fields, const FrameState& frame, const gl::ScreenQuad& quad) const {
        DrawInertiaField(fields.inertia, fields, frame, quad);
    }

    // Each program's draw as the runs make it, into `target`: their own, or a warm-up's (Priming.h).
    // The physics draw's target has two outputs.
    void DrawFlowInputs(const gl::RenderTarget& target, const FieldTargets& fields, const FrameState& frame,
                        const gl::ScreenQuad& quad) const;
    void DrawPhysics(const gl::RenderTarget& target, const FieldTargets& fields, const FrameState& frame,
                     float inertia, const gl::ScreenQuad& quad) const;
    void DrawInertiaField(const gl::RenderTarget& target, const FieldTargets& fields, const FrameState& frame,
                          const gl::ScreenQuad& quad) const;

private:
    PassProgram flowInputs_;
    PassProgram physics_;
    PassProgram inertia_;
};

} // namespace kf
