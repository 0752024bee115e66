// The framework every effect derives from: its parameters, its program texts, and the frame
// pipeline of analysis fields, memory services and the main pass around the effect's look.
#pragma once

#include "ffgl/QuickStart.h"
#include "pipeline/EffectConfig.h"
#include "pipeline/FramePipeline.h"

#include <memory>
#include <string>

class FXBase : public ffglqs::Effect, private kf::PipelineHost {
public:
    ~FXBase() override;

    const kf::EffectConfig& Config() const { return config_; }
    const kf::BuildResults& Built() const { return built_; }
    const std::string& MainFragmentCode() const { return mainCode_; }

protected:
    FXBase();

    // The one call an effect's constructor makes after registering its own parameters.
    void BuildEffect(const std::string& source, bool make3D, int autoMaterial, int scopeDefault);

    void EnableHistory(int echoCount, float echoScale = 0.5f, float captureInterval = 0.1f);
    void EnablePre(float scale = 0.5f, int pixelBudget = 1036800, int fixedWidth = 0, int fixedHeight = 0);
    void EnableState(float scale = 1.0f, int stepsPerFrame = 1);
    void SetMotionEnabled(bool enabled) { config_.motionEnabled = enabled; }
    // Declares one of the effect's parameters as a switch: at 0 the main pass leaves out what it
    // controls (see MainBuilds). Before BuildEffect.
    void AddSwitchParameter(const std::string& name) { config_.switchParameters.push_back(name); }

    using ffglqs::Effect::AddParam;

    bool Init() override;
    uint32_t Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // The build of the main program this frame draws, bound while the main-draw hooks run: the
    // build the parameters want only once it is made.
    const kf::gl::Program& DrawnMain() const { return MainProgram(pipeline_->DrawnBuild()); }

    // Effect hooks around the frame, empty by default.
    virtual void BeforeMainDraw() {}
    virtual void AfterMainDraw() {}
    virtual void FieldsReady() {}

private:
    // What the pipeline needs from the instance.
    const ffglqs::Param* Lookup(const std::string& name) const override { return FindParam(name); }
    const kf::gl::Program& Main(size_t build) const override { return MainProgram(build); }
    size_t MainBuildCount() const override { return ffglqs::Plugin::MainBuildCount(); }
    bool MainBuildSettled(size_t build) const override { return ffglqs::Plugin::MainBuildSettled(build); }
    void AdvanceMainBuild(size_t build) override { ffglqs::Plugin::AdvanceMainBuild(build); }
    size_t InitialMainBuild() const override { return pipeline_->MainBuild(); }
    const kf::gl::ScreenQuad& ScreenQuad() const override { return Quad(); }
    const ffglqs::Clock& KitClock() const override { return FrameClock(); }
    const CFFGLPlugin& HostState() const override { return *this; }
    bool CompileParamProgram(kf::gl::Program& program, const std::string& code) const override {
        return CompileWithParams(program, code);
    }
    void SendKitUniforms(const kf::gl::Program& program) const override { SendStandardUniforms(program); }
    void OnFieldsReady() override { FieldsReady(); }
    void OnBeforeMainDraw() override { BeforeMainDraw(); }
    void OnAfterMainDraw() override { AfterMainDraw(); }

    std::vector<std::string> MainSwitches(bool make3D) const;

    kf::EffectConfig config_;
    kf::BuildResults built_;
    std::string mainCode_;
    std::unique_ptr<kf::FramePipeline> pipeline_;
};
