/*
 * Draws one effect on the host's GL context, from compiled programs to finished picture. Init
 * makes the programs a first frame needs and queues the rest; Render fills a FrameState, passes it
 * through the groups in a fixed order, then gives the queue a turn. The analysis fields feed the
 * memory groups, the main pass and the debris layer. The main pass draws either into the host
 * framebuffer or into an offscreen target that the upscale or debris layer turns into the final
 * picture. The time step, bar count and effectShown_ carry over between frames, so the order of
 * calls within Render matters.
 */
#include "pipeline/FramePipeline.h"

#include "diagnostics/PassTiming.h"
#include "gl/ScopedBindings.h"
#include "glsl/Blit.glsl.h"
#include "pipeline/PassRules.h"
#include "pipeline/TextureUnits.h"
#include "platform/Platform.h"
#include "shaders/LumpDrift.h"

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace kf {
namespace {

// The picture may fill just part of its allocated texture. Requiring a positive size and an
// allocation at least as large keeps the maxUV divisions in BeginFrame above 0 and at most 1.
bool UsableInput(const ffgl::FFGLTextureStruct& input) {
    return input.Width > 0 && input.Height > 0 && input.HardwareWidth >= input.Width &&
           input.HardwareHeight >= input.Height && glIsTexture(input.Handle) == GL_TRUE;
}

GLuint TextureOf(const gl::RenderTarget* target) {
    return target ? target->texture : 0;
}

} // namespace

// The echo passes keep a reference to `config` and read it at use, so the caller's object must
// outlive the pipeline.
FramePipeline::FramePipeline(PipelineHost& host, const EffectConfig& config, const BuildResults& built)
    : host_(host), config_(config), built_(built), echoes_(config), pre_(config), state_(config),
      blit_(glsl::Blit) {}

// Runs the wanted steps in order and stops at the first failure. What earlier steps made stays in
// place until Clean releases it.
bool FramePipeline::Init() {
    const auto pass = [](PassProgram& program) { return [&program] { return program.Compile(); }; };
    const std::pair<bool, std::function<bool()>> steps[] = {
        {true, pass(mask_.MaskProgram())},
        {true, pass(mask_.BlurProgram())},
        {config_.motionEnabled, pass(motion_.Program())},
        {config_.stateEnabled, [this] { return state_.Compile(host_, built_.stateText); }},
        {config_.preEnabled, [this] { return pre_.Compile(host_, built_.preText); }},
        {config_.echoCount > 0, pass(echoes_.CopyProgram())},
        {true, pass(physics_.FlowInputsProgram())},
        {true, pass(physics_.PhysicsProgram())},
        {true, pass(stabilisation_.StabiliseProgram())},
        {true, pass(mask_.SmoothProgram())},
        {built_.genericInertia, pass(physics_.InertiaProgram())},
    };
    for (const auto& [wanted, compile] : steps)
        if (wanted && !compile())
            return false;
    // DrawMainPass draws with drawnBuild_, not with a fresh MainBuild(), so it needs a starting
    // value that matches the parameters as they stand now.
    drawnBuild_ = MainBuild();
    effectShown_ = false;
    QueueLaterBuilds();
    // Renders and recorded pictures want the full effect from frame 1: the instance is made whole,
    // and its first draws pay for themselves.
    if (platform::EnvironmentVariableSet("FX_WAIT_BUILDS")) {
        // This path returns before priming is switched on and before warm-ups are queued, and
        // FinishAll leaves the queue empty.
        builds_.FinishAll();
        return true;
    }
    priming_.SetOn(true);
    // Comes after QueueLaterBuilds because the queue keeps the order of adding among jobs of equal
    // urgency: a wanted build is stepped before a wanted warm-up.
    QueueWarmUps();
    return true;
}

// The upscale, the reveal, the debris layer and the other main builds are drawn only when a
// parameter asks for them. Made with the instance they would make the host wait for every one of
// them; made when first needed, the frame a VJ switches one on would. So later frames make them
// ahead of need, and a frame that needs one before it is made draws without it. A failure leaves
// the instance working without that pass, as it would on first need. The reveal comes before the
// main builds, so a build that reads the reveal field never draws before the field exists.
void FramePipeline::QueueLaterBuilds() {
    // The job refers to the program instead of owning it, so the program has to outlive the queue
    // entry. The `due` test must ignore its frame: FinishAll and DropFinishedBuilds call it with
    // an empty one.
    const auto passJob = [](PassProgram& program, std::function<bool(const FrameState&)> wanted) {
        return BuildQueue::Job{std::move(wanted),
                               [&program](const FrameState&) { return !program.Settled(); },
                               [&program](const FrameState&) { program.Advance(); }};
    };
    if (built_.motionParamsAdded)
        builds_.Add(
            passJob(stabilisation_.RevealProgram(), [this](const FrameState&) { return RevealOn(); }));
    // `build` is captured by value because the loop variable changes. `wanted` compares it with
    // MainBuild() at every turn of the queue, so moving a switch parameter puts the matching build
    // at the front without queueing anything again.
    for (size_t build = 0; build < host_.MainBuildCount(); ++build)
        builds_.Add({[this, build](const FrameState&) { return MainBuild() == build; },
                     [this, build](const FrameState&) { return !host_.MainBuildSettled(build); },
                     [this, build](const FrameState&) { host_.AdvanceMainBuild(build); }});
    builds_.Add(passJob(blit_, [](const FrameState& frame) { return frame.renderScale < 0.999f; }));
    // There is one job per program, but a failure reported by debris_ ends the `due` state of them
    // all, so the queue drops the remaining ones instead of building programs for a layer that
    // cannot draw.
    for (PassProgram* program : debris_.Programs())
        builds_.Add(
            {[this](const FrameState&) { return DebrisOn(); },
             [this, program](const FrameState&) { return !debris_.ProgramFailed() && !program->Settled(); },
             [this, program](const FrameState&) { debris_.AdvanceProgram(*program); }});
}

// Undoes Init and frees what the frames made. The queue goes first because its jobs refer to the
// programs released below, and none may be stepped after that.
void FramePipeline::Clean() {
    builds_.Clear();
    priming_.Release();
    priming_.SetOn(false);
    inputCopy_.Release();
    effectShown_ = false;
    for (PassProgram* program :
         {&mask_.MaskProgram(), &mask_.BlurProgram(), &mask_.SmoothProgram(), &motion_.Program(),
          &physics_.FlowInputsProgram(), &physics_.PhysicsProgram(), &physics_.InertiaProgram(), &blit_})
        program->Release();
    stabilisation_.Release();
    echoes_.Release();
    pre_.Release();
    state_.Release();
    fields_.Release();
    scaledSlot_.Release();
    debris_.Release();
    perf_.Release();
}

// Fails without drawing the effect when there is no usable input or the field targets cannot be
// made. A frame that shows the plain input copy instead still counts as a success.
uint32_t FramePipeline::Render(const ffgl::ProcessOpenGLStruct& frameRecord) {
    if (frameRecord.numInputTextures == 0 || !frameRecord.inputTextures || !frameRecord.inputTextures[0])
        return ffgl::FF_FAIL;
    FrameState frame;
    // Set before any group runs: passes bind this framebuffer again when they end instead of
    // asking the driver for it.
    frame.hostFramebuffer = frameRecord.HostFBO;
    if (!BeginFrame(*frameRecord.inputTextures[0], frame))
        return ffgl::FF_FAIL;
    // The work between frames comes after the frame's own draws, so a frame draws only with what
    // was made and warmed before it started. Once the effect has shown, a draw no warm-up foresaw
    // (a host framebuffer of another format) pays for its code rather than cutting to the input.
    if (!ChooseParts(frame) && !effectShown_ && inputCopy_.Draw(frame)) {
        // The queue gets its turn on this path too; without it the missing programs would not
        // progress while the input copy is showing. ChooseParts runs first in the condition, so it
        // is called on every frame, also after the effect has shown.
        builds_.Work(frame);
        return ffgl::FF_SUCCESS;
    }
    effectShown_ = true;
    perf_.FrameBegin();
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Stab);
    RunStabGroup(frame);
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Fields);
    RunFieldsGroup(frame);
    RunMemoryGroups(frame);
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Main);
    // This call also settles frame.debrisActive, which both branches below read. With debris
    // active the layer draws the final picture and the upscale is skipped; with a scaled target
    // alone Blit runs; with a null target the main pass has already drawn to the host.
    const gl::RenderTarget* offscreen = MainPassTarget(frame);
    DrawMainPass(frame, offscreen);
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Blit);
    if (offscreen && !frame.debrisActive)
        Blit(frame, *offscreen);
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Debris);
    if (frame.debrisActive)
        RunDebrisGroup(frame);
    diagnostics::EndPassTimingFrame();
    perf_.FrameEnd(frame.hostViewport[2], frame.hostViewport[3], frame.renderScale);
    builds_.Work(frame);
    return ffgl::FF_SUCCESS;
}

// Collects what the groups need to know about this frame. A false return means the input is
// unusable or the fields could not be set up.
bool FramePipeline::BeginFrame(const ffgl::FFGLTextureStruct& input, FrameState& frame) {
    if (!UsableInput(input))
        return false;
    // The field height follows the viewport the host declared, while the render size follows the
    // one GL reports, read just below.
    const ffgl::FFGLViewportStruct& declared = host_.HostState().Viewport();
    const int fieldHeight = FieldHeight(declared.width, declared.height);
    glGetIntegerv(GL_VIEWPORT, frame.hostViewport);
    const auto outcome =
        fields_.Setup(kFieldWidth, fieldHeight, config_.motionEnabled, built_.genericInertia);
    // Restored before the outcome is checked, so that a failed setup also hands the host its own
    // viewport back.
    frame.RestoreHostViewport();
    if (outcome == FieldTargets::Outcome::Failed)
        return false;
    if (outcome == FieldTargets::Outcome::Recreated)
        lastHostTime_ = -1.0;

    frame.input = input.Handle;
    frame.inputPicture = {static_cast<int>(input.Width), static_cast<int>(input.Height)};
    frame.inputAllocated = {static_cast<int>(input.HardwareWidth), static_cast<int>(input.HardwareHeight)};
    // The share of the allocated texture the picture covers: 1920 texels in an allocation of 2048
    // give 0.9375. Sampling beyond it would read outside the picture.
    frame.maxUV[0] = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    frame.maxUV[1] = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
    frame.field = {kFieldWidth, fieldHeight};
    frame.fieldTexel[0] = 1.0f / static_cast<float>(kFieldWidth);
    frame.fieldTexel[1] = 1.0f / static_cast<float>(fieldHeight);
    const bool fullFrame = host_.Value("Scope", 0.0f) < 0.5f;
    frame.maskMode = fullFrame ? 2.0f : host_.Value("Mask_Source", 0.0f);
    frame.lumaKey = host_.Value("Luma_Key", 0.12f);
    // This is still the step measured in the previous frame. The stabilisation, mask and motion
    // passes use it; AdvanceFrameClock replaces it before the physics pass.
    frame.dt = dt_;
    frame.amin = MaskBlendMinimum(host_.Value("Edge_Smooth", 0.8f), dt_);
    // Taken before UpdateBarClock has seen this frame's phase. With barCount_ 3 and a phase going
    // from 0.98 to 0.02, this value is 3.02, while the main pass later gets 4.02.
    frame.beatClockBeforeBar = barCount_ + host_.HostState().BarPhase();
    ChooseRenderSize(frame);
    return true;
}

void FramePipeline::ChooseRenderSize(FrameState& frame) const {
    const int width = frame.hostViewport[2], height = frame.hostViewport[3];
    const int option = static_cast<int>(std::lround(host_.Value("Render_Scale", 0.0f)));
    frame.renderScale = RenderScale(option, width, height);
    frame.render = RenderSize(width, height, frame.renderScale);
    // Must come last, as WantsBigOutput reads the render size set just above.
    frame.bigOutput = WantsBigOutput(frame);
}

// True above four million pixels: 2560 x 1440 is 3686400 and stays below, 3840 x 2160 is 8294400
// and passes. The product is worked out in 64 bits so a large size cannot overflow an int.
bool FramePipeline::WantsBigOutput(const FrameState& frame) const {
    return built_.genericInertia &&
           static_cast<long long>(frame.render.width) * frame.render.height > 4000000LL;
}

bool FramePipeline::DebrisOn() const {
    return DebrisWanted(host_.Value("Material", 0.0f), host_.Value("Debris", 0.0f));
}

// Two independent reasons turn the group on: edge smoothing while Scope is not full frame, or the
// reveal.
bool FramePipeline::StabGroupOn() const {
    return (host_.Value("Scope", 0.0f) >= 0.5f && host_.Value("Edge_Smooth", 0.8f) > 0.001f) || RevealOn();
}

// Only effects whose motion parameters the framework registered have the reveal option.
bool FramePipeline::RevealOn() const {
    return built_.motionParamsAdded && host_.Value("Motion_Mode", 0.0f) > 0.5f &&
           host_.Value("Motion", 0.0f) > 0.001f;
}

// A group whose programs are not warm yet is left out as if switched off.
void FramePipeline::RunStabGroup(FrameState& frame) {
    // The values are matched to the fields of Settings by position, so their order here must
    // follow that struct.
    const Stabilisation::Settings settings{
        frame.stabGroup && host_.Value("Scope", 0.0f) >= 0.5f,
        host_.Value("Edge_Smooth", 0.8f),
        frame.stabGroup && RevealOn(),
        RevealThreshold(host_.Value("Motion_Sens", 0.6f)),
        TrailDecay(host_.Value("Motion_Decay", 0.92f), frame.dt),
    };
    stabilisation_.Run(frame, settings, host_.ScreenQuad());
    frame.RestoreHostViewport();
}

void FramePipeline::RunFieldsGroup(FrameState& frame) {
    const gl::ScreenQuad& quad = host_.ScreenQuad();
    mask_.Run(fields_, frame, quad);
    if (config_.motionEnabled) {
        const float decay = TrailDecay(host_.Value("Motion_Decay", 0.92f), frame.dt);
        motion_.Run(fields_, frame, host_.Value("Motion_Sens", 0.6f), decay, quad);
    }
    // Placed between the passes on purpose of order: mask and motion have used the old step,
    // physics and everything after it get the one measured now.
    AdvanceFrameClock(frame);
    const float inertia = host_.Value("Inertia", 1.0f);
    physics_.Run(fields_, frame, inertia, quad);
    if (frame.bigOutput && inertia > 0.0f && fields_.inertia.Exists())
        physics_.RunInertiaField(fields_, frame, quad);
    frame.RestoreHostViewport();
    host_.OnFieldsReady();
}

// Measures the step since the last drawn effect frame. The gap count is stored after the
// comparison, so one gap resets the clock once. dt_ keeps the result for the next BeginFrame,
// frame.dt hands it to the rest of this frame.
void FramePipeline::AdvanceFrameClock(FrameState& frame) {
    const uint32_t gaps = host_.HostState().HostTimeGaps();
    if (gaps != seenHostTimeGaps_)
        lastHostTime_ = -1.0; // the host lost its time since the last frame: no step to measure
    seenHostTimeGaps_ = gaps;
    const double now = host_.HostState().HostTime();
    dt_ = FrameStep(now, lastHostTime_);
    lastHostTime_ = now;
    frame.dt = dt_;
}

// The order counts: the state pass reads the pre target, so pre has to run before it.
void FramePipeline::RunMemoryGroups(const FrameState& frame) {
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Hist);
    if (config_.echoCount > 0) {
        const ffglqs::Param* delayParam = host_.Lookup("Delay");
        const float delay = delayParam ? delayParam->GetValue() : 0.0f;
        const float interval = CaptureInterval(delayParam ? &delay : nullptr, config_.captureInterval);
        echoes_.Capture(frame, host_.HostState().HostTime(), interval, host_.ScreenQuad());
    }
    diagnostics::BeginPassSlot(diagnostics::PassSlot::Pre);
    if (config_.preEnabled)
        pre_.Run(host_, frame, fields_);
    diagnostics::BeginPassSlot(diagnostics::PassSlot::State);
    if (config_.stateEnabled)
        state_.Run(host_, frame, fields_, pre_.Target());
}

// Debris takes precedence over scaling and gets its own target even at full scale. If neither
// target can be had, null sends the main pass straight to the host framebuffer.
const gl::RenderTarget* FramePipeline::MainPassTarget(FrameState& frame) {
    // A debris layer that cannot get its resources leaves the frame to go on as if it were off.
    frame.debrisActive = frame.debris && debris_.Prepare(frame.render.width, frame.render.height,
                                                         frame.hostViewport[2], frame.hostViewport[3]);
    if (frame.debrisActive)
        return debris_.EffectTarget();
    if (frame.scaled && scaledSlot_.Acquire(frame.render.width, frame.render.height))
        return scaledSlot_.Target();
    return nullptr;
}

void FramePipeline::DrawMainPass(const FrameState& frame, const gl::RenderTarget* offscreen) {
    const gl::Program& main = host_.Main(drawnBuild_);
    gl::ScopedProgram mainProgram(main.Name());
    host_.SendKitUniforms(main);
    // Held in an optional outside the branch so that the binding lasts through the draw; the host
    // framebuffer comes back when the function ends.
    std::optional<gl::ScopedFramebuffer> offscreenBinding;
    if (offscreen) {
        offscreenBinding.emplace(offscreen->framebuffer, frame.hostFramebuffer);
        // The viewport is not put back here. Blit restores it itself, and the debris layer is
        // given the host's viewport.
        glViewport(0, 0, offscreen->width, offscreen->height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const MainTextures textures = MainTexturesOf(frame);
    MainTextureBindings bound(textures);
    // Has to precede BindMainUniforms, which builds beatClock from the count and phase stored
    // here.
    UpdateBarClock();
    BindMainUniforms(main, frame, textures, offscreen);
    // The hook runs with the main program current, its uniforms sent and its textures bound.
    host_.OnBeforeMainDraw();
    host_.ScreenQuad().Draw();
    host_.OnAfterMainDraw();
}

// A texture of 0 stands for a feature that has nothing to show this frame; BindMainUniforms relies
// on that for the reveal field.
MainTextures FramePipeline::MainTexturesOf(const FrameState& frame) const {
    MainTextures textures;
    textures.input = frame.input;
    textures.mask = fields_.mask.Latest().texture;
    textures.motion = config_.motionEnabled ? fields_.motion.Latest().texture : 0;
    textures.physics = fields_.physics.Latest().texture;
    textures.inertia = built_.genericInertia && frame.bigOutput ? fields_.inertia.texture : 0;
    textures.reveal = built_.motionParamsAdded ? TextureOf(stabilisation_.RevealField()) : 0;
    for (int slot = 0; echoes_.Ready() && slot < EchoPasses::kSlots; ++slot)
        textures.echo[slot] = echoes_.Texture(slot);
    textures.state = TextureOf(state_.Latest());
    textures.pre = TextureOf(pre_.Target());
    return textures;
}

// The build with every switched-off feature left out.
size_t FramePipeline::MainBuild() const {
    return built_.mainBuilds.IndexFor([this](const std::string& name) { return host_.Value(name, 0.0f); });
}

// Builds that leave a feature out can be sent its uniforms as well, since the setters do nothing
// for a uniform the program does not use.
void FramePipeline::BindMainUniforms(const gl::Program& main, const FrameState& frame,
                                     const MainTextures& textures, const gl::RenderTarget* offscreen) const {
    main.SetInt("inputTexture", unit::kInput);
    main.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
    main.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    // Sent after the kit's uniforms, so the size of the offscreen target replaces the kit's
    // resolution.
    if (offscreen)
        main.Set("resolution", static_cast<float>(offscreen->width), static_cast<float>(offscreen->height));
    main.SetInt("maskField", unit::kMask);
    main.Set("beatClock", barCount_ + lastBarPhase_);
    SendLumpDrift(main, host_.KitClock().Seconds());
    if (config_.motionEnabled)
        main.SetInt("motionField", unit::kMotion);
    main.SetInt("physField", unit::kPhysics);
    if (built_.genericInertia) {
        if (frame.bigOutput)
            main.SetInt("inertiaField", unit::kInertia);
        // Sent in both cases because a program keeps its uniform values between draws, and
        // instances share programs: a 1 from an earlier draw would otherwise remain.
        main.Set("fxInertiaPre", frame.bigOutput ? 1.0f : 0.0f);
    }
    if (textures.reveal)
        main.SetInt("revealField", unit::kReveal);
    BindMemoryUniforms(main);
}

void FramePipeline::BindMemoryUniforms(const gl::Program& main) const {
    if (echoes_.Ready()) {
        const double now = host_.HostState().HostTime();
        for (int i = 0; i < EchoPasses::kSlots; ++i)
            main.SetInt("echoTex" + std::to_string(i), static_cast<int>(unit::kEcho0) + i);
        main.Set("echoAge", echoes_.Age(0, now), echoes_.Age(1, now), echoes_.Age(2, now),
                 echoes_.Age(3, now));
        main.SetInt("echoCount", config_.echoCount);
    }
    if (const gl::RenderTarget* state = state_.Latest())
        SendStateUniforms(main, *state, state_.StepSeconds());
    SendPreUniforms(main, pre_.Target(), true);
}

void FramePipeline::UpdateBarClock() {
    const float phase = host_.HostState().BarPhase();
    // A fall of more than half a bar counts as a new bar: 0.97 to 0.02 does, a small step back
    // from 0.60 to 0.55 does not.
    if (phase < lastBarPhase_ - 0.5f)
        barCount_ += 1.0f;
    lastBarPhase_ = phase;
}

// The main pass left the viewport at the offscreen size, so the host's must return before the
// picture is stretched over it.
void FramePipeline::Blit(const FrameState& frame, const gl::RenderTarget& scaled) const {
    frame.RestoreHostViewport();
    DrawBlit(scaled.texture);
}

// Draws into whatever framebuffer and viewport are current; the caller sets both.
void FramePipeline::DrawBlit(GLuint source) const {
    const gl::Program& program = blit_.Program();
    gl::ScopedProgram bound(program.Name());
    gl::ScopedTexture sourceTexture(0, source);
    program.SetInt("src", 0);
    host_.ScreenQuad().Draw();
}

// The debris layer draws the final picture in place of the upscale.
void FramePipeline::RunDebrisGroup(const FrameState& frame) {
    debris_.Run(DebrisFrameOf(frame), frame.hostViewport, host_.ScreenQuad());
}

DebrisFrame FramePipeline::DebrisFrameOf(const FrameState& frame) const {
    DebrisFrame debris;
    debris.hostFramebuffer = frame.hostFramebuffer;
    debris.maskField = fields_.mask.Latest().texture;
    debris.physicsField = fields_.physics.Latest().texture;
    debris.useMotion = config_.motionEnabled;
    // Without motion the mask texture fills this slot, and useMotion tells the layer which case it
    // has.
    debris.motionField = config_.motionEnabled ? fields_.motion.Latest().texture : debris.maskField;
    debris.dt = frame.dt;
    debris.amount = host_.Value("Debris", 0.0f);
    debris.inertia = host_.Value("Inertia", 1.0f);
    debris.collide = host_.Value("Collide", 1.0f);
    debris.ground = host_.Value("Ground", 1.0f);
    debris.preset = &DebrisMaterial(DebrisRow(host_.Value("Material", 0.0f), built_.autoMaterial));
    return debris;
}

} // namespace kf
