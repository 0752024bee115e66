/*
 * Advances the pieces by one step by drawing the same fragment program four times, once per state
 * texture, with a different stage number each time. Every draw reads the whole latest generation
 * and writes one texture of the next, so the caller may flip only after Run has finished all four.
 */
#include "debris/DebrisSimulation.h"

#include "glsl/DebrisSimulation.glsl.h"
#include "pipeline/PassDraw.h"

namespace kf {

DebrisSimulation::DebrisSimulation() : program_(glsl::DebrisSimulation) {}

void DebrisSimulation::Run(DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const {
    for (int stage = 0; stage < kDebrisStateTextures; ++stage)
        DrawStage(state, frame, stage, quad);
}

// A fragment program has one output, so the same update runs once per state texture.
void DebrisSimulation::DrawStage(DebrisState& state, const DebrisFrame& frame, int stage,
                                 const gl::ScreenQuad& quad) const {
    const gl::Program& program = program_.Program();
    PassDraw draw(state.Next(stage), program, frame.hostFramebuffer);
    gl::ScopedTexture effect(0, frame.effect);
    // All four stages read these same old textures. Flipping between stages would let a later
    // stage mix old and new values of one piece.
    gl::ScopedTexture s0(1, state.Latest(0).texture);
    gl::ScopedTexture s1(2, state.Latest(1).texture);
    gl::ScopedTexture s2(3, state.Latest(2).texture);
    gl::ScopedTexture physics(4, frame.physicsField);
    gl::ScopedTexture mask(5, frame.maskField);
    gl::ScopedTexture motion(6, frame.motionField);
    gl::ScopedTexture s3(7, state.Latest(3).texture);
    const char* samplers[] = {"fxTex",   "s0Tex",    "s1Tex",     "s2Tex",
                              "physTex", "fieldTex", "motionTex", "s3Tex"};
    for (int unit = 0; unit < 8; ++unit)
        program.SetInt(samplers[unit], unit);
    program.Set("useMotion", frame.useMotion ? 1.0f : 0.0f);
    program.Set("dt", frame.dt);
    program.Set("amount", frame.amount);
    program.Set("inertia", frame.inertia);
    program.Set("seed", frame.seed);
    program.Set("stage", static_cast<float>(stage));
    program.Set("aspect", frame.aspect);
    SendPresetUniforms(program, *frame.preset);
    // Sent apart from the preset because SendPresetUniforms leaves it out: a collide of 0.5 halves
    // the material's own value.
    program.Set("mCollide", frame.collide * frame.preset->mCollide);
    program.Set("mFloor", frame.ground);
    quad.Draw();
}

} // namespace kf
