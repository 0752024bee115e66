/*
 * Draws the motion field from the frame's input and the field's own previous result, then makes
 * the new texture the latest one. Run gives Draw the spare target of the pair and advances the
 * pair afterwards. Draw changes no field state, so a warm-up can call it with another target.
 */
#include "pipeline/MotionPass.h"

#include "glsl/MotionField.glsl.h"
#include "pipeline/PassDraw.h"

namespace kf {

MotionPass::MotionPass() : program_(glsl::MotionField) {}

void MotionPass::Run(FieldTargets& fields, const FrameState& frame, float sens, float decay,
                     const gl::ScreenQuad& quad) const {
    Draw(fields.motion.Next(), fields, frame, sens, decay, quad);
    // Only after the draw: flipping first would make Latest() the texture being written, and the
    // pass would sample its own target.
    fields.motion.Flip();
    fields.motionWarmUp.AfterDraw();
}

void MotionPass::Draw(const gl::RenderTarget& target, const FieldTargets& fields, const FrameState& frame,
                      float sens, float decay, const gl::ScreenQuad& quad) const {
    const gl::Program& program = program_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture input(0, frame.input);
    gl::ScopedTexture previous(1, fields.motion.Latest().texture);
    program.SetInt("inputTexture", 0);
    program.SetInt("prevTex", 1);
    program.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
    program.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    program.Set("sens", sens);
    program.Set("decay", decay);
    program.Set("warm", fields.motionWarmUp.Uniform());
    quad.Draw();
}

} // namespace kf
