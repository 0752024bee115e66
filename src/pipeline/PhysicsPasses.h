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
    void RunInertiaField(FieldTargets& fields, const FrameState& frame, const gl::ScreenQuad& quad) const;

private:
    void DrawFlowInputs(FieldTargets& fields, const FrameState& frame, const gl::ScreenQuad& quad) const;
    void DrawPhysics(FieldTargets& fields, const FrameState& frame, float inertia,
                     const gl::ScreenQuad& quad) const;

    PassProgram flowInputs_;
    PassProgram physics_;
    PassProgram inertia_;
};

} // namespace kf
