/*
 * Makes the mask field from the frame's input: a draw into scratch A, a blur to B along x and back
 * to A along y, then a blend with the previous mask into the next target. Each pass can also be
 * drawn alone into a given target, which lets warm-ups use it without touching the history; only
 * Run flips the mask and advances its warm-up state.
 */
#include "pipeline/MaskPasses.h"

#include "glsl/MaskBlur.glsl.h"
#include "glsl/MaskField.glsl.h"
#include "glsl/MaskSmooth.glsl.h"
#include "pipeline/PassDraw.h"

namespace kf {

MaskPasses::MaskPasses() : mask_(glsl::MaskField), blur_(glsl::MaskBlur), smooth_(glsl::MaskSmooth) {}

void MaskPasses::Run(FieldTargets& fields, const FrameState& frame, const gl::ScreenQuad& quad) const {
    DrawMask(fields.maskScratchA, frame, quad);
    DrawBlur(fields.maskScratchA, fields.maskScratchB, frame.fieldTexel[0], 0.0f, 0.0f, frame, quad);
    // Has to end in scratch A, which DrawSmooth reads as the current mask.
    DrawBlur(fields.maskScratchB, fields.maskScratchA, 0.0f, frame.fieldTexel[1], 1.0f, frame, quad);
    // Latest() is read while Next() is written, so the flip must wait until after this draw.
    DrawSmooth(fields.mask.Next(), fields, frame, quad);
    fields.mask.Flip();
    fields.maskWarmUp.AfterDraw();
}

void MaskPasses::DrawMask(const gl::RenderTarget& target, const FrameState& frame,
                          const gl::ScreenQuad& quad) const {
    const gl::Program& program = mask_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture input(0, frame.input);
    program.SetInt("inputTexture", 0);
    program.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
    program.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    program.Set("maskMode", frame.maskMode);
    program.Set("lumaKey", frame.lumaKey);
    quad.Draw();
}

// Source and target must be different textures, as sampling the one being drawn to is undefined in
// GL.
void MaskPasses::DrawBlur(const gl::RenderTarget& source, const gl::RenderTarget& target, float dirX,
                          float dirY, float passIndex, const FrameState& frame,
                          const gl::ScreenQuad& quad) const {
    const gl::Program& program = blur_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture src(0, source.texture);
    program.SetInt("src", 0);
    program.Set("dir", dirX, dirY);
    program.Set("passIndex", passIndex);
    quad.Draw();
}

void MaskPasses::DrawSmooth(const gl::RenderTarget& target, const FieldTargets& fields,
                            const FrameState& frame, const gl::ScreenQuad& quad) const {
    const gl::Program& program = smooth_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture current(0, fields.maskScratchA.texture);
    gl::ScopedTexture previous(1, fields.mask.Latest().texture);
    program.SetInt("curTex", 0);
    program.SetInt("prevTex", 1);
    program.Set("amin", frame.amin);
    program.Set("warm", fields.maskWarmUp.Uniform());
    quad.Draw();
}

} // namespace kf
