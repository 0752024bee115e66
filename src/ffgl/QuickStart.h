// The quick-start layer: a plug-in whose look is one fragment program fed by its parameters.
#pragma once

#include "ffgl/Clock.h"
#include "ffgl/PluginManager.h"
#include "gl/Program.h"
#include "gl/ScreenQuad.h"
#include "shaders/MainBuilds.h"

#include <vector>

namespace ffglqs {

class Plugin : public CFFGLPlugin {
public:
    uint32_t InitGL(const ffgl::FFGLViewportStruct& viewport) final;
    uint32_t DeInitGL() final;
    uint32_t ProcessOpenGL(const ffgl::ProcessOpenGLStruct& frame) final;

protected:
    explicit Plugin(bool effect) : effect_(effect) {}

    // Hooks for the plug-in built on this layer.
    virtual bool Init() { return true; }
    virtual uint32_t Render(const ffgl::ProcessOpenGLStruct& frame) = 0;
    virtual void Clean() {}
    virtual void Update() {}

    void SetFragmentShader(std::string code) { fragmentCode_ = std::move(code); }
    // The builds of the main program, one pin set each; one build with nothing pinned unless set.
    void SetMainBuilds(std::vector<kf::PinSet> builds) { mainPins_ = std::move(builds); }
    // The build GL initialisation makes: the one the parameters' values at that moment draw with.
    // The others are made later through AdvanceMainBuild.
    virtual size_t InitialMainBuild() const { return 0; }
    // One step of a build that neither exists nor failed since GL initialisation (see
    // kf::gl::Program::BuildStep); a failure leaves the instance working with the builds it has.
    void AdvanceMainBuild(size_t build);
    // Made, or failed since GL initialisation.
    bool MainBuildSettled(size_t build) const {
        return mainPrograms_[build].IsCompiled() || mainFailed_[build];
    }
    size_t MainBuildCount() const { return mainPrograms_.size(); }
    std::vector<std::string> ParamNames() const;

    // Builds a program as the main one is built: kit header, parameter uniforms, then `code`.
    bool CompileWithParams(kf::gl::Program& program, const std::string& code) const;
    // Sends the built-in and parameter uniforms to the bound program; whoever draws a main build
    // sends them, as only the frame knows which build it draws.
    void SendStandardUniforms(const kf::gl::Program& program) const;

    const kf::gl::Program& MainProgram(size_t build) const { return mainPrograms_[build]; }
    const kf::gl::ScreenQuad& Quad() const { return quad_; }
    const Clock& FrameClock() const { return clock_; }

private:
    std::string MainBuildText(size_t build) const;
    void SendParamUniforms(const kf::gl::Program& program) const;

    bool effect_;
    std::string fragmentCode_;
    std::vector<kf::PinSet> mainPins_{kf::PinSet{}};
    std::vector<kf::gl::Program> mainPrograms_;
    std::vector<bool> mainFailed_;
    kf::gl::ScreenQuad quad_;
    Clock clock_;
};

class Effect : public Plugin {
protected:
    Effect() : Plugin(true) {
        SetMinInputs(1);
        SetMaxInputs(1);
    }
};

} // namespace ffglqs
