#include "pipeline/FramePipeline.h"

#include "gl/ScopedBindings.h"

namespace kf {

FramePipeline::FramePipeline(PipelineHost& host, const EffectConfig& config, const BuildResults& built)
    : host_(host), config_(config), built_(built) {}

bool FramePipeline::Init() { return true; }

uint32_t FramePipeline::Render(const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0])
        return ffgl::FF_FAIL;
    const ffgl::FFGLTextureStruct& input = *frame.inputTextures[0];
    if (input.HardwareWidth == 0 || input.HardwareHeight == 0)
        return ffgl::FF_FAIL;
    const gl::Program& main = host_.Main();
    gl::ScopedTexture inputBinding(0, input.Handle);
    main.SetInt("inputTexture", 0);
    main.Set("maxUV", static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
             static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
    host_.OnBeforeMainDraw();
    host_.ScreenQuad().Draw();
    host_.OnAfterMainDraw();
    return ffgl::FF_SUCCESS;
}

void FramePipeline::Clean() {}

} // namespace kf
