// The "state" group: the effect's fxState drawn one or more times per frame into a float pair,
// giving the effect a memory of its own from frame to frame.
#pragma once

#include "pipeline/EffectConfig.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/PingPong.h"
#include "pipeline/PipelineHost.h"

namespace kf {

class StatePasses {
public:
    explicit StatePasses(const EffectConfig& config) : config_(config) {}

    bool Compile(const PipelineHost& host, const std::string& text) {
        return host.CompileParamProgram(program_, text);
    }
    void Run(const PipelineHost& host, const FrameState& frame, const FieldTargets& fields,
             const gl::RenderTarget* pre);
    // The last written state, or null when the pair does not exist this frame.
    const gl::RenderTarget* Latest() const { return pair_.Exists() ? &pair_.Latest() : nullptr; }
    float StepSeconds() const { return step_; }
    void Release();

private:
    bool EnsurePair(Size size); // true when the pair was just made
    void AdvanceClock(double now, bool created);
    void Step(const PipelineHost& host, const FrameState& frame, const FieldTargets& fields,
              const gl::RenderTarget* pre, int iteration);

    const EffectConfig& config_;
    gl::Program program_;
    PingPong pair_;
    Size size_{0, 0};
    double lastTime_ = -1.0;
    float step_ = 1.0f / 60.0f;
};

// Sets stateTex (on its unit), stateTexel and stateDt; the caller binds the texture.
void SendStateUniforms(const gl::Program& program, const gl::RenderTarget& state, float stepSeconds);

} // namespace kf
