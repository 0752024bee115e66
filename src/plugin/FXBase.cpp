/*
 * Turns an effect's source and settings into host parameters and shader texts, then forwards each
 * frame to the pipeline. An effect registers its own parameters, switches and pre or state
 * settings first, because BuildEffect reads them all: it adds the framework's parameters, composes
 * the texts and works out the builds of the main program. Init, Render and Clean pass straight
 * through.
 */
#include "plugin/FXBase.h"

#include "plugin/FrameworkParams.h"
#include "shaders/Composer.h"

#include <algorithm>

// pipeline_ is declared after config_ and built_, so both exist when it is constructed and outlive
// it on destruction.
FXBase::FXBase()
    : pipeline_(std::make_unique<kf::FramePipeline>(static_cast<kf::PipelineHost&>(*this), config_, built_)) {
}

FXBase::~FXBase() = default;

void FXBase::BuildEffect(const std::string& source, bool make3D, int autoMaterial, int scopeDefault) {
    built_.autoMaterial = std::clamp(autoMaterial, 0, 9);
    // This must be asked before the framework's parameters go in, since they can include
    // Motion_Sens themselves. An effect with its own keeps the motionEnabled it chose.
    built_.motionParamsAdded = FindParam("Motion_Sens") == nullptr;
    if (built_.motionParamsAdded)
        config_.motionEnabled = true;
    for (auto& param : kf::FrameworkParams({built_.motionParamsAdded, make3D, scopeDefault}))
        AddParam(std::move(param));
    // Runs once both groups are registered, so the effect's parameters get readable labels too.
    for (const auto& param : Params())
        param->SetDisplayName(kf::DisplayNameOf(param->GetName()));

    kf::ComposeRequest request;
    request.effectSource = source;
    request.make3D = make3D;
    request.motionParamsAdded = built_.motionParamsAdded;
    request.preEnabled = config_.preEnabled;
    request.stateEnabled = config_.stateEnabled;
    kf::ComposedEffect composed = kf::ComposeEffect(request, kf::FrameworkShaderBlocks());
    built_.genericInertia = composed.genericInertia;
    // The switches are looked up among the registered parameters, so this has to follow the
    // AddParam loop.
    built_.mainBuilds = kf::MainBuilds(MainSwitches(make3D));
    SetMainBuilds(built_.mainBuilds.PinSets());
    built_.preText = std::move(composed.preCode);
    built_.stateText = std::move(composed.stateCode);
    mainCode_ = std::move(composed.mainCode);
    SetFragmentShader(mainCode_);
}

// The framework's own switches, then the effect's, each only where the main program reads it.
// The generic inertia is no switch: its two low-pass sources would triple the builds, and the
// instance compiles every build in its first frames.
std::vector<std::string> FXBase::MainSwitches(bool make3D) const {
    // An effect with make3D, its own Motion_Sens and the switch Volume_3D gets {Studio_3D,
    // Volume_3D}.
    std::vector<std::string> switches;
    if (make3D)
        switches.push_back("Studio_3D");
    if (built_.motionParamsAdded)
        switches.push_back("Motion_Mode");
    // A declared switch with no parameter of that name is left out silently.
    for (const std::string& name : config_.switchParameters)
        if (FindParam(name))
            switches.push_back(name);
    return switches;
}

void FXBase::EnableHistory(int echoCount, float echoScale, float captureInterval) {
    config_.echoCount = std::clamp(echoCount, 0, 4);
    config_.echoScale = echoScale;
    config_.captureInterval = captureInterval;
}

void FXBase::EnablePre(float scale, int pixelBudget, int fixedWidth, int fixedHeight) {
    config_.preEnabled = true;
    config_.preScale = scale;
    config_.prePixelBudget = pixelBudget;
    config_.preFixedWidth = fixedWidth;
    config_.preFixedHeight = fixedHeight;
}

void FXBase::EnableState(float scale, int stepsPerFrame) {
    config_.stateEnabled = true;
    config_.stateScale = scale;
    // Zero or a negative count becomes 1, so an enabled state pass draws at least once per frame.
    config_.stateStepsPerFrame = std::max(1, stepsPerFrame);
}

bool FXBase::Init() {
    return pipeline_->Init();
}

uint32_t FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) {
    return pipeline_->Render(frame);
}

void FXBase::Clean() {
    pipeline_->Clean();
}
