/*
 * Keeps an effect's memory in two RGBA16F targets and advances it by drawing the state program a
 * set number of times per frame. Each step reads the target written last and draws into the other,
 * then the pair flips. Run fits the pair to the scaled host viewport first and reads the clock
 * second, because a freshly made pair has to be cleared before the first step samples it. When no
 * pair can be made, the frame draws no state at all.
 */
#include "pipeline/StatePasses.h"

#include "pipeline/EffectPassInputs.h"
#include "pipeline/PassDraw.h"
#include "pipeline/PassRules.h"
#include "pipeline/PrePass.h"
#include "pipeline/TextureUnits.h"

#include <algorithm>

namespace kf {
namespace {

// A memory older than this belongs to a scene that is gone: it starts over.
constexpr double kStaleAfter = 1.0;

} // namespace

void StatePasses::Run(const PipelineHost& host, const FrameState& frame, const FieldTargets& fields,
                      const gl::RenderTarget* pre) {
    const bool created =
        EnsurePair(ScaledToBudget(frame.hostViewport[2], frame.hostViewport[3], config_.stateScale));
    AdvanceClock(host.HostState().HostTime(), created);
    if (!pair_.Exists())
        return;
    for (int iteration = 0; iteration < config_.stateStepsPerFrame; ++iteration) {
        Step(host, frame, fields, pre, iteration);
        // Flipping after the draw makes the target just written the one that Latest() returns,
        // both to the next iteration and to later readers.
        pair_.Flip();
    }
    frame.RestoreHostViewport();
}

bool StatePasses::EnsurePair(Size size) {
    if (size.width == size_.width && size.height == size_.height && pair_.targets[0].Exists())
        return false;
    pair_.Release();
    const bool created = gl::CreateTarget(pair_.targets[0], size.width, size.height, GL_RGBA16F) &&
                         gl::CreateTarget(pair_.targets[1], size.width, size.height, GL_RGBA16F);
    // One target alone is no use, so a failure drops both. The recorded size then becomes zero and
    // the next frame tries again.
    if (!created)
        pair_.Release();
    size_ = created ? size : Size{0, 0};
    return created;
}

void StatePasses::AdvanceClock(double now, bool created) {
    const double last = lastTime_;
    lastTime_ = now;
    // A new pair, a first frame (last is -1), a clock that ran backwards or a gap of more than a
    // second all fall through to the restart below.
    if (!created && last >= 0.0 && now >= last && now - last <= kStaleAfter) {
        // A hitch of 0.5 s counts as 1/15 s, and two frames at the same host time still advance by
        // 1/240 s. Every iteration of the frame receives this same value, undivided.
        step_ = static_cast<float>(std::clamp(now - last, 1.0 / 240.0, 1.0 / 15.0));
        return;
    }
    step_ = 1.0f / 60.0f;
    if (pair_.Exists()) {
        gl::ClearTarget(pair_.targets[0]);
        gl::ClearTarget(pair_.targets[1]);
    }
}

void StatePasses::Step(const PipelineHost& host, const FrameState& frame, const FieldTargets& fields,
                       const gl::RenderTarget* pre, int iteration) {
    PassDraw draw(pair_.Next(), program_, frame.hostFramebuffer);
    EffectPassInputs inputs(host, program_, frame, fields, config_.motionEnabled,
                            {frame.hostViewport[2], frame.hostViewport[3]});
    // Without a pre pass the unit gets texture 0.
    gl::ScopedTexture preTexture(unit::kPre, pre ? pre->texture : 0);
    gl::ScopedTexture state(unit::kState, pair_.Latest().texture);
    SendPreUniforms(program_, pre, true);
    SendStateUniforms(program_, pair_.Latest(), step_);
    program_.SetInt("stateIter", iteration);
    host.ScreenQuad().Draw();
}

void StatePasses::Release() {
    program_.Release();
    pair_.Release();
    size_ = {0, 0};
    // A negative time marks the clock as unset, so the next Run takes the restart path.
    lastTime_ = -1.0;
    step_ = 1.0f / 60.0f;
}

void SendStateUniforms(const gl::Program& program, const gl::RenderTarget& state, float stepSeconds) {
    program.SetInt("stateTex", unit::kState);
    program.Set("stateTexel", 1.0f / static_cast<float>(state.width),
                1.0f / static_cast<float>(state.height));
    program.Set("stateDt", stepSeconds);
}

} // namespace kf
