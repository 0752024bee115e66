/*
 * Runs the GL life of a shader plug-in: InitGL compiles one initial main build, AdvanceMainBuild
 * moves a build on by a step, and ProcessOpenGL advances the clock, updates and renders. Programs,
 * pins and failure flags share one build index, and an empty program list marks an instance
 * without GL.
 */
#include "ffgl/QuickStart.h"

#include "ffgl/ShaderHeader.h"
#include "gl/ProgramCache.h"

namespace ffglqs {

std::vector<std::string> Plugin::ParamNames() const {
    std::vector<std::string> names;
    for (const auto& param : Params())
        names.push_back(param->GetName());
    return names;
}

bool Plugin::CompileWithParams(kf::gl::Program& program, const std::string& code) const {
    return program.Compile(kVertexStage, FragmentHeader(effect_) + ParameterUniforms(ParamNames()) + code);
}

std::string Plugin::MainBuildText(size_t build) const {
    const std::string text = FragmentHeader(effect_) + ParameterUniforms(ParamNames()) + fragmentCode_;
    // Pinning works on the assembled text, because the parameter uniforms are declared in its
    // generated part.
    return kf::PinUniforms(text, mainPins_[build]);
}

void Plugin::AdvanceMainBuild(size_t build) {
    // Only a failed step stores true; a build that is finished or still under way stores false.
    if (!MainBuildSettled(build))
        mainFailed_[build] = mainPrograms_[build].BuildStep(kVertexStage, MainBuildText(build)) ==
                             kf::gl::Program::Step::Failed;
}

uint32_t Plugin::InitGL(const ffgl::FFGLViewportStruct& viewport) {
    mainPrograms_ = std::vector<kf::gl::Program>(mainPins_.size());
    mainFailed_.assign(mainPins_.size(), false);
    kf::gl::AllowParallelCompiles();
    const size_t initial = InitialMainBuild();
    // Init runs only once the program and the quad exist. Since a failure at any of the three
    // leads to DeInitGL, Clean must cope with an Init that never ran or stopped halfway.
    if (!mainPrograms_[initial].Compile(kVertexStage, MainBuildText(initial)) || !quad_.Create() || !Init()) {
        DeInitGL();
        return ffgl::FF_FAIL;
    }
    SetViewport(viewport);
    return ffgl::FF_SUCCESS;
}

uint32_t Plugin::DeInitGL() {
    for (kf::gl::Program& program : mainPrograms_)
        program.Release();
    // The empty list makes ProcessOpenGL refuse frames until InitGL succeeds again.
    mainPrograms_.clear();
    mainFailed_.clear();
    quad_.Release();
    Clean();
    return ffgl::FF_SUCCESS;
}

uint32_t Plugin::ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) {
    if (mainPrograms_.empty())
        return ffgl::FF_FAIL;
    if (!IsConnected())
        Connect();
    // Advanced before Update and Render, so both see this frame's time.
    clock_.Advance(HostTime());
    Update();
    return Render(frame);
}

void Plugin::SendStandardUniforms(const kf::gl::Program& program) const {
    program.Set("time", clock_.Time());
    program.Set("deltaTime", clock_.DeltaTime());
    program.SetInt("frame", clock_.Frame());
    program.Set("resolution", static_cast<float>(Viewport().width), static_cast<float>(Viewport().height));
    program.Set("bpm", Bpm());
    program.Set("phase", BarPhase());
    SendParamUniforms(program);
}

void Plugin::SendParamUniforms(const kf::gl::Program& program) const {
    // Names must match those declared through ParamNames(); an option arrives as its index in a
    // float.
    for (const auto& param : Params())
        program.Set(param->GetName(), param->GetValue());
}

} // namespace ffglqs
