// The frame driver: sizes the fields and the main pass, runs the pass groups in their fixed order,
// draws the effect and scales it up to the host's viewport, or hands it to the debris layer.
#pragma once

#include "debris/DebrisLayer.h"
#include "diagnostics/PerfLog.h"
#include "ffgl/FFGLAbi.h"
#include "pipeline/BuildQueue.h"
#include "pipeline/EchoPasses.h"
#include "pipeline/EffectConfig.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/InputCopy.h"
#include "pipeline/MainTextures.h"
#include "pipeline/MaskPasses.h"
#include "pipeline/MotionPass.h"
#include "pipeline/PassProgram.h"
#include "pipeline/PhysicsPasses.h"
#include "pipeline/PipelineHost.h"
#include "pipeline/PrePass.h"
#include "pipeline/Priming.h"
#include "pipeline/Stabilisation.h"
#include "pipeline/StatePasses.h"
#include "pipeline/TargetPool.h"

namespace kf {

class FramePipeline {
public:
    FramePipeline(PipelineHost& host, const EffectConfig& config, const BuildResults& built);

    // Compiles the framework's pass programs in their fixed order; the first failure stops. The
    // programs only some settings draw with are queued for later frames.
    bool Init();
    uint32_t Render(const ffgl::ProcessOpenGLStruct& frame);
    // Releases every program and target and forgets every stored size.
    void Clean();
    // The build of the main program the current parameter values need.
    size_t MainBuild() const;
    // The build this frame draws: the one wanted once it is made, until then the last one drawn.
    size_t DrawnBuild() const { return drawnBuild_; }

private:
    void QueueLaterBuilds();
    bool BeginFrame(const ffgl::FFGLTextureStruct& input, FrameState& frame);
    void ChooseRenderSize(FrameState& frame) const;
    bool WantsBigOutput(const FrameState& frame) const;
    bool RevealOn() const;
    bool StabGroupOn() const;
    bool DebrisOn() const;

    // Warm-ups (FrameWarmUps.cpp): what a frame draws, and the draws that pay ahead of need.
    bool ChooseParts(FrameState& frame);
    bool ChooseDrawnBuild(const FrameState& frame);
    DrawVariant MainVariant(const FrameState& frame);
    unsigned RevealBound(const FrameState& frame);
    bool FieldPassesWarm(const FrameState& frame);
    bool StabGroupWarm();
    bool DebrisWarm(const FrameState& frame);
    bool ScaledWarm() const;
    void QueueWarmUps();
    void QueueFieldWarmUps();
    void QueueMainWarmUps();
    void QueuePartWarmUps();
    void QueueDebrisWarmUps();
    // A warm-up's draw into a target of a few pixels of the variant's format.
    using WarmUpDraw = std::function<void(const FrameState&, const DrawVariant&, const gl::RenderTarget&)>;
    void AddWarmUp(const gl::Program& program, std::function<DrawVariant(const FrameState&)> variant,
                   std::function<bool(const FrameState&)> wanted, WarmUpDraw draw);
    void WarmUpMain(size_t build, const DrawVariant& variant, FrameState frame,
                    const gl::RenderTarget& target);
    void WarmUpBlit(const FrameState& frame, const gl::RenderTarget& target);

    void RunStabGroup(FrameState& frame);
    void RunFieldsGroup(FrameState& frame);
    void AdvanceFrameClock(FrameState& frame);
    void RunMemoryGroups(const FrameState& frame);
    // Where the main pass draws: the debris layer's effect target (which makes the layer active),
    // the pooled scaled target, or null for the host's framebuffer.
    const gl::RenderTarget* MainPassTarget(FrameState& frame);
    void DrawMainPass(const FrameState& frame, const gl::RenderTarget* offscreen);
    MainTextures MainTexturesOf(const FrameState& frame) const;
    void BindMainUniforms(const gl::Program& main, const FrameState& frame, const MainTextures& textures,
                          const gl::RenderTarget* offscreen) const;
    void BindMemoryUniforms(const gl::Program& main) const;
    void UpdateBarClock();
    void Blit(const FrameState& frame, const gl::RenderTarget& scaled) const;
    void DrawBlit(GLuint source) const;
    DebrisFrame DebrisFrameOf(const FrameState& frame) const;
    void RunDebrisGroup(const FrameState& frame);

    PipelineHost& host_;
    const EffectConfig& config_;
    const BuildResults& built_;

    FieldTargets fields_;
    Stabilisation stabilisation_;
    MaskPasses mask_;
    MotionPass motion_;
    PhysicsPasses physics_;
    EchoPasses echoes_;
    PrePass pre_;
    StatePasses state_;
    PassProgram blit_;
    PoolSlot scaledSlot_;
    DebrisLayer debris_;
    diagnostics::PerfSampler perf_;
    BuildQueue builds_;
    Priming priming_;
    InputCopy inputCopy_;
    size_t drawnBuild_ = 0;
    bool effectShown_ = false; // since Init: a frame drew the effect rather than the input

    double lastHostTime_ = -1.0;
    uint32_t seenHostTimeGaps_ = 0;
    float dt_ = 1.0f / 60.0f;
    float barCount_ = 0.0f;
    float lastBarPhase_ = 0.0f;
};

} // namespace kf
