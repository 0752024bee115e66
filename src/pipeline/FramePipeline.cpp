#include "pipeline/FramePipeline.h"

#include "glsl/Blit.glsl.h"
#include "gl/ScopedBindings.h"

#include <cmath>
#include <optional>

namespace kf {
namespace {

// Texture units of the main program.
enum Unit : GLuint {
    kInputUnit = 0,
    kMaskUnit = 1,
    kMotionUnit = 3,
    kPhysicsUnit = 5,
    kInertiaUnit = 15,
};

bool UsableInput(const ffgl::FFGLTextureStruct& input) {
    return input.Width > 0 && input.Height > 0 && input.HardwareWidth >= input.Width &&
           input.HardwareHeight >= input.Height && glIsTexture(input.Handle) == GL_TRUE;
}

} // namespace

FramePipeline::FramePipeline(PipelineHost& host, const EffectConfig& config, const BuildResults& built)
    : host_(host), config_(config), built_(built), blit_(glsl::Blit) {}

bool FramePipeline::Init() {
    struct Step {
        bool wanted;
        PassProgram* program;
    };
    const Step steps[] = {
        {true, &mask_.MaskProgram()},
        {true, &mask_.BlurProgram()},
        {true, &mask_.SmoothProgram()},
    };
    for (const Step& step : steps)
        if (step.wanted && !step.program->Compile())
            return false;
    return true;
}

void FramePipeline::Clean() {
    for (PassProgram* program : {&mask_.MaskProgram(), &mask_.BlurProgram(), &mask_.SmoothProgram(), &blit_})
        program->Release();
    fields_.Release();
    scaledSlot_.Release();
}

uint32_t FramePipeline::Render(const ffgl::ProcessOpenGLStruct& frameRecord) {
    if (frameRecord.numInputTextures == 0 || !frameRecord.inputTextures || !frameRecord.inputTextures[0])
        return ffgl::FF_FAIL;
    FrameState frame;
    if (!BeginFrame(*frameRecord.inputTextures[0], frame))
        return ffgl::FF_FAIL;
    RunFieldsGroup(frame);
    const gl::RenderTarget* offscreen = MainPassTarget(frame);
    DrawMainPass(frame, offscreen);
    if (offscreen)
        Blit(frame, *offscreen);
    return ffgl::FF_SUCCESS;
}

bool FramePipeline::BeginFrame(const ffgl::FFGLTextureStruct& input, FrameState& frame) {
    if (!UsableInput(input))
        return false;
    const ffgl::FFGLViewportStruct& declared = host_.HostState().Viewport();
    const int fieldHeight = FieldHeight(static_cast<int>(declared.width), static_cast<int>(declared.height));
    glGetIntegerv(GL_VIEWPORT, frame.hostViewport);
    const auto outcome = fields_.Setup(kFieldWidth, fieldHeight, config_.motionEnabled, built_.genericInertia);
    frame.RestoreHostViewport();
    if (outcome == FieldTargets::Outcome::Failed)
        return false;
    if (outcome == FieldTargets::Outcome::Recreated)
        lastHostTime_ = -1.0;

    frame.input = input.Handle;
    frame.maxUV[0] = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    frame.maxUV[1] = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
    frame.field = {kFieldWidth, fieldHeight};
    frame.fieldTexel[0] = 1.0f / static_cast<float>(kFieldWidth);
    frame.fieldTexel[1] = 1.0f / static_cast<float>(fieldHeight);
    const bool fullFrame = host_.Value("Scope", 0.0f) < 0.5f;
    frame.maskMode = fullFrame ? 2.0f : host_.Value("Mask_Source", 0.0f);
    frame.lumaKey = host_.Value("Luma_Key", 0.12f);
    frame.dt = dt_;
    frame.amin = MaskBlendMinimum(host_.Value("Edge_Smooth", 0.8f), dt_);
    ChooseRenderSize(frame);
    return true;
}

void FramePipeline::ChooseRenderSize(FrameState& frame) const {
    const int width = frame.hostViewport[2], height = frame.hostViewport[3];
    const int option = static_cast<int>(std::lround(host_.Value("Render_Scale", 0.0f)));
    frame.renderScale = RenderScale(option, width, height);
    frame.render = RenderSize(width, height, frame.renderScale);
    frame.bigOutput = built_.genericInertia &&
                      static_cast<long long>(frame.render.width) * frame.render.height > 4000000LL;
}

void FramePipeline::RunFieldsGroup(FrameState& frame) {
    mask_.Run(fields_, frame, host_.ScreenQuad());
    AdvanceFrameClock(frame);
    frame.RestoreHostViewport();
    host_.OnFieldsReady();
}

void FramePipeline::AdvanceFrameClock(FrameState& frame) {
    const double now = host_.HostState().HostTime();
    dt_ = FrameStep(now, lastHostTime_);
    lastHostTime_ = now;
    frame.dt = dt_;
}

const gl::RenderTarget* FramePipeline::MainPassTarget(const FrameState& frame) {
    if (frame.renderScale >= 0.999f)
        return nullptr;
    if (blit_.EnsureCompiled() && scaledSlot_.Acquire(frame.render.width, frame.render.height))
        return scaledSlot_.Target();
    return nullptr;
}

void FramePipeline::DrawMainPass(const FrameState& frame, const gl::RenderTarget* offscreen) {
    // The kit sent the main program's uniforms before the field passes, which unbind their programs.
    gl::ScopedProgram mainProgram(host_.Main().Name());
    std::optional<gl::ScopedFramebuffer> offscreenBinding;
    if (offscreen) {
        offscreenBinding.emplace(offscreen->framebuffer);
        glViewport(0, 0, offscreen->width, offscreen->height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    gl::ScopedTexture input(kInputUnit, frame.input);
    gl::ScopedTexture mask(kMaskUnit, fields_.mask.Latest().texture);
    gl::ScopedTexture motion(kMotionUnit, config_.motionEnabled ? fields_.motion.Latest().texture : 0);
    gl::ScopedTexture physics(kPhysicsUnit, fields_.physics.Latest().texture);
    const bool inertiaField = built_.genericInertia && frame.bigOutput;
    gl::ScopedTexture inertia(kInertiaUnit, inertiaField ? fields_.inertia.texture : 0);
    BindMainUniforms(frame, offscreen);
    host_.OnBeforeMainDraw();
    host_.ScreenQuad().Draw();
    host_.OnAfterMainDraw();
}

void FramePipeline::BindMainUniforms(const FrameState& frame, const gl::RenderTarget* offscreen) {
    const gl::Program& main = host_.Main();
    main.SetInt("inputTexture", kInputUnit);
    main.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
    main.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    if (offscreen)
        main.Set("resolution", static_cast<float>(offscreen->width), static_cast<float>(offscreen->height));
    main.SetInt("maskField", kMaskUnit);
    UpdateBarClock();
    main.Set("beatClock", barCount_ + lastBarPhase_);
    if (config_.motionEnabled)
        main.SetInt("motionField", kMotionUnit);
    main.SetInt("physField", kPhysicsUnit);
    if (built_.genericInertia) {
        if (frame.bigOutput)
            main.SetInt("inertiaField", kInertiaUnit);
        main.Set("fxInertiaPre", frame.bigOutput ? 1.0f : 0.0f);
    }
}

void FramePipeline::UpdateBarClock() {
    const float phase = host_.HostState().BarPhase();
    if (phase < lastBarPhase_ - 0.5f)
        barCount_ += 1.0f;
    lastBarPhase_ = phase;
}

void FramePipeline::Blit(const FrameState& frame, const gl::RenderTarget& scaled) const {
    frame.RestoreHostViewport();
    const gl::Program& program = blit_.Program();
    gl::ScopedProgram bound(program.Name());
    gl::ScopedTexture source(0, scaled.texture);
    program.SetInt("src", 0);
    host_.ScreenQuad().Draw();
}

} // namespace kf
