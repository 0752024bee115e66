// The "pre" group: the effect's fxPre drawn once per frame into a smaller float target.
#pragma once

#include "pipeline/EffectConfig.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/PipelineHost.h"

namespace kf {

class PrePass {
public:
    explicit PrePass(const EffectConfig& config) : config_(config) {}

    bool Compile(const PipelineHost& host, const std::string& text) {
        return host.CompileParamProgram(program_, text);
    }
    void Run(const PipelineHost& host, const FrameState& frame, const FieldTargets& fields);
    // The target for the main and state programs, or null when it does not exist this frame.
    const gl::RenderTarget* Target() const { return target_.Exists() ? &target_ : nullptr; }
    void Release();

private:
    bool EnsureTarget(Size size);

    const EffectConfig& config_;
    gl::Program program_;
    gl::RenderTarget target_;
    Size size_{0, 0};
};

// Sets preTexel, and preTex on its unit when `pre` exists; the caller binds the texture.
void SendPreUniforms(const gl::Program& program, const gl::RenderTarget* pre, bool withSampler);

} // namespace kf
