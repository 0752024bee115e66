/*
 * Advances the spring and physics state with two draws per frame. The first derives flow inputs
 * from the latest mask and spring state; the second reads these with the previous physics and
 * spring textures and writes both successors. The mask must therefore be up to date before Run,
 * and the inertia draw sees this frame's physics only after it.
 */
#include "pipeline/PhysicsPasses.h"

#include "glsl/InertiaField.glsl.h"
#include "glsl/Physics.glsl.h"
#include "pipeline/PassDraw.h"

#include <algorithm>

namespace kf {

// One GLSL text serves two programs: the define selects the flow inputs, and without it the text
// is the physics step.
PhysicsPasses::PhysicsPasses()
    : flowInputs_(glsl::Physics, "FX_FLOW_INPUTS"), physics_(glsl::Physics), inertia_(glsl::InertiaField) {}

void PhysicsPasses::Run(FieldTargets& fields, const FrameState& frame, float inertia,
                        const gl::ScreenQuad& quad) const {
    DrawFlowInputs(fields.flowInputs, fields, frame, quad);
    // The physics index alone picks the joint target, so the spring pair must stay in step with
    // it. With index 0 the draw reads slot 0 and writes slot 1; both pairs then flip to 1.
    DrawPhysics(fields.springAndPhysics[fields.physics.index ^ 1], fields, frame, inertia, quad);
    fields.physics.Flip();
    fields.spring.Flip();
    fields.physicsWarmUp.AfterDraw();
}

void PhysicsPasses::DrawFlowInputs(const gl::RenderTarget& target, const FieldTargets& fields,
                                   const FrameState& frame, const gl::ScreenQuad& quad) const {
    const gl::Program& program = flowInputs_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture mask(0, fields.mask.Latest().texture);
    // Unit 2 as in DrawPhysics, so physVTex has the same unit in both programs; unit 1 is not used
    // here.
    gl::ScopedTexture spring(2, fields.spring.Latest().texture);
    program.SetInt("fieldTex", 0);
    program.SetInt("physVTex", 2);
    program.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    program.Set("flowMargin", static_cast<float>(kFlowMargin));
    quad.Draw();
}

// The spring state and the physics field come from one computation, so one draw writes both.
void PhysicsPasses::DrawPhysics(const gl::RenderTarget& target, const FieldTargets& fields,
                                const FrameState& frame, float inertia, const gl::ScreenQuad& quad) const {
    const gl::Program& program = physics_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture mask(0, fields.mask.Latest().texture);
    gl::ScopedTexture physics(1, fields.physics.Latest().texture);
    gl::ScopedTexture spring(2, fields.spring.Latest().texture);
    gl::ScopedTexture flow(3, fields.flowInputs.texture);
    program.SetInt("fieldTex", 0);
    program.SetInt("physTex", 1);
    program.SetInt("physVTex", 2);
    program.SetInt("flowTex", 3);
    program.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    program.Set("dt", frame.dt);
    program.Set("warm", fields.physicsWarmUp.Uniform());
    program.Set("inertia", inertia);
    program.Set("flowMargin", static_cast<float>(kFlowMargin));
    quad.Draw();
}

void PhysicsPasses::DrawInertiaField(const gl::RenderTarget& target, const FieldTargets& fields,
                                     const FrameState& frame, const gl::ScreenQuad& quad) const {
    const gl::Program& program = inertia_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture physics(0, fields.physics.Latest().texture);
    program.SetInt("physTex", 0);
    // At least 1, so that a viewport of zero width does not divide by zero. A 1920 × 1080 viewport
    // gives 0.5625.
    const float width = static_cast<float>(std::max(frame.hostViewport[2], 1));
    program.Set("aspYX", static_cast<float>(frame.hostViewport[3]) / width);
    quad.Draw();
}

} // namespace kf
