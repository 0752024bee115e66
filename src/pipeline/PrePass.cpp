/*
 * Draws the effect's pre pass into a target that is made on demand and kept until its size
 * changes. Run works out the size, makes sure the target exists, draws, and puts the host's
 * viewport back; later passes then get the result through Target() and describe it to their
 * programs with SendPreUniforms. The program must have been compiled before Run.
 */
#include "pipeline/PrePass.h"

#include "pipeline/EffectPassInputs.h"
#include "pipeline/PassDraw.h"
#include "pipeline/PassRules.h"
#include "pipeline/TextureUnits.h"

namespace kf {

void PrePass::Run(const PipelineHost& host, const FrameState& frame, const FieldTargets& fields) {
    const PreSettings settings{config_.preScale,
                               static_cast<double>(config_.prePixelBudget),
                               {config_.preFixedWidth, config_.preFixedHeight}};
    // Without a target the frame goes on: Target() returns null and SendPreUniforms then sets
    // nothing.
    if (!EnsureTarget(PreSize(frame.render, settings)))
        return;
    {
        PassDraw draw(target_, program_, frame.hostFramebuffer);
        EffectPassInputs inputs(host, program_, frame, fields, config_.motionEnabled, frame.render);
        // The program gets the texel size of its own target but no sampler, since it is drawing
        // into that texture.
        SendPreUniforms(program_, &target_, false);
        host.ScreenQuad().Draw();
    }
    // PassDraw gives back the framebuffer but leaves the viewport at the target's size.
    frame.RestoreHostViewport();
}

bool PrePass::EnsureTarget(Size size) {
    if (size.width == size_.width && size.height == size_.height && target_.Exists())
        return true;
    // The old texture goes before the new one is made, so the two never take up memory together;
    // its content is lost.
    gl::ReleaseTarget(target_);
    // A fixed size is the effect's own grid of values, kept at full float precision.
    const bool fixed = config_.preFixedWidth > 0 && config_.preFixedHeight > 0;
    const bool created = gl::CreateTarget(target_, size.width, size.height, fixed ? GL_RGBA32F : GL_RGBA16F);
    // A failure clears the size, and as no target exists the next frame tries again.
    size_ = created ? size : Size{0, 0};
    return created;
}

void PrePass::Release() {
    program_.Release();
    gl::ReleaseTarget(target_);
    size_ = {0, 0};
}

void SendPreUniforms(const gl::Program& program, const gl::RenderTarget* pre, bool withSampler) {
    if (!pre)
        return;
    program.Set("preTexel", 1.0f / static_cast<float>(pre->width), 1.0f / static_cast<float>(pre->height));
    if (withSampler)
        program.SetInt("preTex", unit::kPre);
}

} // namespace kf
