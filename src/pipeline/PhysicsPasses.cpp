#include "pipeline/PhysicsPasses.h"

#include "glsl/InertiaField.glsl.h"
#include "glsl/Physics.glsl.h"
#include "pipeline/PassDraw.h"

#include <algorithm>

namespace kf {

PhysicsPasses::PhysicsPasses() : physics_(glsl::Physics), inertia_(glsl::InertiaField) {}

void PhysicsPasses::Run(FieldTargets& fields, const FrameState& frame, float inertia,
                        const gl::ScreenQuad& quad) const {
    DrawStage(fields, frame, inertia, 0, quad);
    DrawStage(fields, frame, inertia, 1, quad);
    fields.physics.Flip();
    fields.spring.Flip();
    fields.physicsWarmUp.AfterDraw();
}

// Both stages read the same previous frame, so they compute the same spring step; stage 0 keeps
// the spring state, stage 1 the velocity and displacement.
void PhysicsPasses::DrawStage(FieldTargets& fields, const FrameState& frame, float inertia, int stage,
                              const gl::ScreenQuad& quad) const {
    const gl::Program& program = physics_.Program();
    PassDraw draw(stage == 0 ? fields.spring.Next() : fields.physics.Next(), program, frame.hostFramebuffer);
    gl::ScopedTexture mask(0, fields.mask.Latest().texture);
    gl::ScopedTexture physics(1, fields.physics.Latest().texture);
    gl::ScopedTexture spring(2, fields.spring.Latest().texture);
    program.SetInt("fieldTex", 0);
    program.SetInt("physTex", 1);
    program.SetInt("physVTex", 2);
    program.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    program.Set("dt", frame.dt);
    program.Set("warm", fields.physicsWarmUp.Uniform());
    program.Set("inertia", inertia);
    program.Set("stage", static_cast<float>(stage));
    quad.Draw();
}

void PhysicsPasses::RunInertiaField(FieldTargets& fields, const FrameState& frame,
                                    const gl::ScreenQuad& quad) const {
    const gl::Program& program = inertia_.Program();
    PassDraw draw(fields.inertia, program, frame.hostFramebuffer);
    gl::ScopedTexture physics(0, fields.physics.Latest().texture);
    program.SetInt("physTex", 0);
    const float width = static_cast<float>(std::max(frame.hostViewport[2], 1));
    program.Set("aspYX", static_cast<float>(frame.hostViewport[3]) / width);
    quad.Draw();
}

} // namespace kf
