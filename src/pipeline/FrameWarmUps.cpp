// What a frame draws while programs are still being made and warmed, and the warm-ups (Priming.h)
// that the frames work off after their passes: first the frame's own draws, then every draw a
// switch could bring, so that a switch made after the first seconds finds its code made.
#include "pipeline/FramePipeline.h"

#include "debris/DebrisMaterials.h"
#include "pipeline/PassDraw.h"

namespace kf {
namespace {

constexpr GLenum kFieldFormat = GL_RGBA16F;
constexpr GLenum kOffscreenFormat = GL_RGBA8; // the scaled target and the debris layer's effect target

// For draws whose inputs do not vary: no input bits, so warmth depends on the target format alone.
DrawVariant Fixed(GLenum target) {
    return {target, 0};
}

} // namespace

// A part the settings want is drawn once its programs are made and warm, the wanted main build
// likewise; until then the frame goes on without it. False while the frame's own programs are not
// warm, even without every part.
bool FramePipeline::ChooseParts(FrameState& frame) {
    // Each part needs both its setting and its warm programs. The flags are settled before
    // ChooseDrawnBuild, because MainVariant derives the target format and input bits from them.
    frame.stabGroup = StabGroupOn() && StabGroupWarm();
    frame.debris = DebrisOn() && DebrisWarm(frame);
    frame.scaled = frame.renderScale < 0.999f && ScaledWarm();
    // bigOutput arrives as a wish and can only be narrowed here: a cold inertia program turns it
    // off for this frame.
    frame.bigOutput =
        frame.bigOutput && priming_.Warm(physics_.InertiaProgram().Program(), Fixed(kFieldFormat));
    if (!ChooseDrawnBuild(frame)) {
        // The drawn build is warm for the effect without its parts, or not at all.
        frame.stabGroup = frame.debris = frame.scaled = frame.bigOutput = false;
        // Without parts the variant falls back to the host's format with no stabilised or inertia
        // bit, which may be warm when the fuller one is not. The reveal bit can remain, since it
        // also follows an existing reveal field.
        if (!ChooseDrawnBuild(frame))
            return false;
    }
    // Asked last because the input variant of the mask and motion programs depends on the final
    // stabGroup.
    return FieldPassesWarm(frame);
}

bool FramePipeline::ChooseDrawnBuild(const FrameState& frame) {
    const DrawVariant variant = MainVariant(frame);
    const size_t wanted = MainBuild();
    // drawnBuild_ moves only when the wanted build is warm for this very variant. With build 1
    // drawn and build 3 wanted but cold, 1 stays and the result tells whether 1 is warm; once 3 is
    // warm, the same call switches to it.
    if (host_.Main(wanted).IsCompiled() && priming_.Warm(host_.Main(wanted), variant))
        drawnBuild_ = wanted;
    return priming_.Warm(host_.Main(drawnBuild_), variant);
}

DrawVariant FramePipeline::MainVariant(const FrameState& frame) {
    DrawVariant variant;
    // The debris effect target and the scaled target share one format, so one offscreen warm-up
    // serves both.
    variant.target = frame.debris || frame.scaled ? kOffscreenFormat : priming_.HostFormat();
    variant.inputs = (frame.stabGroup ? mainInput::kStabilised : 0u) | RevealBound(frame) |
                     (frame.bigOutput ? mainInput::kInertiaField : 0u);
    return variant;
}

// The reveal field is bound from the first frame that draws it on.
unsigned FramePipeline::RevealBound(const FrameState& frame) {
    // On the first frame with reveal the field may not exist yet, so drawnNow counts it ahead of
    // the draw. Once RevealField() gives a texture the bit stays set even with reveal switched
    // off, so switching it off does not ask for another variant.
    const bool drawnNow = frame.stabGroup && RevealOn() && stabilisation_.RevealProgram().IsCompiled();
    return built_.motionParamsAdded && (stabilisation_.RevealField() || drawnNow) ? mainInput::kRevealField
                                                                                  : 0u;
}

bool FramePipeline::FieldPassesWarm(const FrameState& frame) {
    // Mask and motion read the frame's input, so their warmth is tracked separately for the host's
    // picture and the steadied copy. The other passes read fields and need one variant. Motion is
    // skipped when disabled, as its warm-up is not queued then and waiting for it would hold back
    // every frame.
    const DrawVariant input{kFieldFormat, frame.stabGroup ? mainInput::kStabilised : 0u};
    return priming_.Warm(mask_.MaskProgram().Program(), input) &&
           priming_.Warm(mask_.BlurProgram().Program(), Fixed(kFieldFormat)) &&
           priming_.Warm(mask_.SmoothProgram().Program(), Fixed(kFieldFormat)) &&
           (!config_.motionEnabled || priming_.Warm(motion_.Program().Program(), input)) &&
           priming_.Warm(physics_.FlowInputsProgram().Program(), Fixed(GL_RGBA32F)) &&
           priming_.Warm(physics_.PhysicsProgram().Program(), Fixed(kFieldFormat));
}

// The group makes the steadied copy the input of the field passes as well.
bool FramePipeline::StabGroupWarm() {
    // Checked before the group is switched on: if it ran with a cold steadied mask or motion
    // variant, FieldPassesWarm would fail and the whole frame would be held back instead of just
    // this group.
    const DrawVariant steadied{kFieldFormat, mainInput::kStabilised};
    // A reveal program that is not compiled does not delay the group, but one that is compiled and
    // still cold does.
    const gl::Program& reveal = stabilisation_.RevealProgram().Program();
    return priming_.Warm(stabilisation_.StabiliseProgram().Program(), Fixed(GL_RGBA8)) &&
           (!reveal.IsCompiled() || priming_.Warm(reveal, Fixed(GL_RGBA8))) &&
           priming_.Warm(mask_.MaskProgram().Program(), steadied) &&
           (!config_.motionEnabled || priming_.Warm(motion_.Program().Program(), steadied));
}

bool FramePipeline::DebrisWarm(const FrameState& frame) {
    // Tested first, so the lookups below are made only with the programs ready.
    if (!debris_.ProgramsReady())
        return false;
    const auto programs = debris_.Programs();
    const DebrisFrame debris = DebrisFrameOf(frame);
    // The two render builds depend on the preset, so changing to one whose builds are cold leaves
    // debris out until they are warm.
    const auto renders = debris_.RenderBuildsFor(*debris.preset);
    // These formats have to match the ones QueueDebrisWarmUps draws with; a mismatch would ask for
    // a variant that its jobs do not mark.
    return priming_.Warm(programs[0]->Program(), Fixed(GL_RGBA32F)) &&
           priming_.Warm(programs[1]->Program(), Fixed(GL_RGBA8)) &&
           priming_.Warm(programs[2]->Program(), Fixed(GL_RGBA32UI)) &&
           priming_.Warm(renders[0]->Program(), Fixed(priming_.HostFormat())) &&
           priming_.Warm(renders[1]->Program(), Fixed(priming_.HostFormat()));
}

bool FramePipeline::ScaledWarm() const {
    return blit_.IsCompiled() && priming_.Warm(blit_.Program(), Fixed(priming_.HostFormat()));
}

// The frame's own draws come first by being wanted; the order here is the order of the rest.
void FramePipeline::QueueWarmUps() {
    QueueFieldWarmUps();
    QueueMainWarmUps();
    QueuePartWarmUps();
    QueueDebrisWarmUps();
}

// Turns a program, its variant and a draw into a queue job. The program is held by reference, so
// it has to outlive the queue. The variant is a function, worked out from the frame at hand, so a
// job can fall due again when, for example, the host's format changes.
void FramePipeline::AddWarmUp(const gl::Program& program,
                              std::function<DrawVariant(const FrameState&)> variant,
                              std::function<bool(const FrameState&)> wanted, WarmUpDraw draw) {
    BuildQueue::Job job;
    job.wanted = std::move(wanted);
    // A program that is not compiled yet is simply not due; the job waits and becomes due once the
    // build is made.
    job.due = [this, &program, variant](const FrameState& frame) {
        return program.IsCompiled() && !priming_.Warm(program, variant(frame));
    };
    job.step = [this, &program, variant, draw](const FrameState& frame) {
        // Worked out once, so the variant drawn is exactly the one marked warm, even if the draw
        // changes what the function would return.
        const DrawVariant drawn = variant(frame);
        if (const gl::RenderTarget* target = priming_.Target(drawn.target))
            draw(frame, drawn, *target);
        // One that cannot draw leaves the code to the program's first real draw, not its part out for good.
        priming_.MarkWarm(program, drawn);
        // The draw leaves the viewport at the size of a small target, and later drawing to the
        // host's framebuffer needs the host's own.
        frame.RestoreHostViewport();
    };
    job.warmUp = true;
    builds_.Add(std::move(job));
}

void FramePipeline::QueueFieldWarmUps() {
    const auto always = [](const FrameState&) { return true; };
    const auto fixed = [](GLenum format) { return [format](const FrameState&) { return Fixed(format); }; };
    const gl::ScreenQuad& quad = host_.ScreenQuad();
    // This covers the host's picture as input; the steadied variant of the same program is queued
    // in QueuePartWarmUps.
    AddWarmUp(mask_.MaskProgram().Program(), fixed(kFieldFormat), always,
              [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                  mask_.DrawMask(target, frame, quad);
              });
    // One direction is enough: both blur passes use the same program and format and differ only in
    // uniforms.
    AddWarmUp(mask_.BlurProgram().Program(), fixed(kFieldFormat), always,
              [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                  mask_.DrawBlur(fields_.maskScratchA, target, frame.fieldTexel[0], 0.0f, 0.0f, frame, quad);
              });
    // Reads the mask history but writes to the warm-up target and does not flip, so the real mask
    // is left as it was.
    AddWarmUp(mask_.SmoothProgram().Program(), fixed(kFieldFormat), always,
              [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                  mask_.DrawSmooth(target, fields_, frame, quad);
              });
    if (config_.motionEnabled)
        AddWarmUp(motion_.Program().Program(), fixed(kFieldFormat), always,
                  [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                      motion_.Draw(target, fields_, frame, 0.5f, 0.5f, quad);
                  });
    AddWarmUp(physics_.FlowInputsProgram().Program(), fixed(GL_RGBA32F), always,
              [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                  physics_.DrawFlowInputs(target, fields_, frame, quad);
              });
    // Draws into the joint target instead of the one handed in. If there is none, nothing is
    // drawn, yet AddWarmUp still marks the program warm.
    AddWarmUp(physics_.PhysicsProgram().Program(), fixed(kFieldFormat), always,
              [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget&) {
                  if (const gl::RenderTarget* joint = priming_.JointTarget(kFieldFormat))
                      physics_.DrawPhysics(*joint, fields_, frame, 1.0f, quad);
              });
    // Wanted by WantsBigOutput and not by frame.bigOutput, which ChooseParts clears for as long as
    // this program is cold.
    if (built_.genericInertia)
        AddWarmUp(
            physics_.InertiaProgram().Program(), fixed(kFieldFormat),
            [this](const FrameState& frame) { return WantsBigOutput(frame); },
            [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                physics_.DrawInertiaField(target, fields_, frame, quad);
            });
}

// Every build, into the host's framebuffer and into the offscreen targets, reading the host's input
// and the steadied copy, with the fields the frame's size binds.
void FramePipeline::QueueMainWarmUps() {
    // Four jobs per build, so three builds queue twelve: host or offscreen format, each with the
    // host's input or the steadied copy.
    for (size_t build = 0; build < host_.MainBuildCount(); ++build) {
        for (const bool offscreen : {false, true}) {
            for (const bool steadied : {false, true}) {
                const auto variant = [this, offscreen, steadied](const FrameState& frame) {
                    // A copy of the frame as it will be once the parts are warm. The current flags
                    // would describe the reduced frame drawn meanwhile, and the wrong variant
                    // would be warmed. stabGroup also feeds RevealBound.
                    FrameState future = frame;
                    future.stabGroup = steadied;
                    future.bigOutput = WantsBigOutput(frame);
                    DrawVariant drawn = MainVariant(future);
                    // Replaces the target MainVariant took from the current debris and scaled
                    // flags, so each job keeps its own format.
                    drawn.target = offscreen ? kOffscreenFormat : priming_.HostFormat();
                    return drawn;
                };
                // The build drawn until the wanted one is made, and then the wanted one: a saved
                // show opens with its own look.
                const auto wanted = [this, build, offscreen, steadied](const FrameState& frame) {
                    // Uses the settings, since frame.debris and frame.scaled stay false until
                    // their programs are warm.
                    const bool offscreenWanted = DebrisOn() || frame.renderScale < 0.999f;
                    const size_t needed = host_.Main(MainBuild()).IsCompiled() ? MainBuild() : drawnBuild_;
                    // The host format is wanted even when drawing offscreen is, because a frame
                    // without its parts draws there. With stabilisation on and a scale of 0.75,
                    // both steadied jobs of the needed build are wanted; at scale 1.0 without
                    // debris, only the host one.
                    return build == needed && steadied == StabGroupOn() && (!offscreen || offscreenWanted);
                };
                AddWarmUp(host_.Main(build), variant, wanted,
                          [this, build](const FrameState& frame, const DrawVariant& drawn,
                                        const gl::RenderTarget& target) {
                              WarmUpMain(build, drawn, frame, target);
                          });
            }
        }
    }
}

void FramePipeline::WarmUpMain(size_t build, const DrawVariant& variant, FrameState frame,
                               const gl::RenderTarget& target) {
    // The frame is a copy, so it can be bent to the variant: the textures and uniforms below must
    // agree with the bits that will be marked warm.
    frame.bigOutput = (variant.inputs & mainInput::kInertiaField) != 0;
    MainTextures textures = MainTexturesOf(frame);
    if (variant.inputs & mainInput::kStabilised)
        textures.input = stabilisation_.SteadiedInput(priming_, frame);
    // Set in both cases, so that a variant without the reveal bit leaves the unit empty even if
    // the field exists.
    textures.reveal =
        variant.inputs & mainInput::kRevealField ? stabilisation_.RevealFieldOrStandIn(priming_, frame) : 0;
    const gl::Program& main = host_.Main(build);
    PassDraw draw(target, main, frame.hostFramebuffer);
    host_.SendKitUniforms(main);
    MainTextureBindings bound(textures);
    // The target counts as offscreen here even for a host-format variant, as the draw goes to a
    // target of our own.
    BindMainUniforms(main, frame, textures, &target);
    host_.ScreenQuad().Draw();
}

// The upscale, and the stabilisation group with the field passes that read its copy.
void FramePipeline::QueuePartWarmUps() {
    const gl::ScreenQuad& quad = host_.ScreenQuad();
    AddWarmUp(
        blit_.Program(), [this](const FrameState&) { return Fixed(priming_.HostFormat()); },
        [](const FrameState& frame) { return frame.renderScale < 0.999f; },
        [this](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
            WarmUpBlit(frame, target);
        });
    const auto stabWanted = [this](const FrameState&) { return StabGroupOn(); };
    AddWarmUp(
        stabilisation_.StabiliseProgram().Program(), [](const FrameState&) { return Fixed(GL_RGBA8); },
        stabWanted,
        [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
            stabilisation_.WarmUpStabilise(target, priming_, frame, quad);
        });
    const auto steadied = [](const FrameState&) { return DrawVariant{kFieldFormat, mainInput::kStabilised}; };
    // Takes the frame by value, so the caller's input is untouched, and looks up the steadied
    // input at draw time, not when the job is queued.
    const auto steadiedFrame = [this](FrameState frame) {
        frame.input = stabilisation_.SteadiedInput(priming_, frame);
        return frame;
    };
    // The second variant of the mask program; StabGroupWarm waits for it and for the motion one
    // below.
    AddWarmUp(mask_.MaskProgram().Program(), steadied, stabWanted,
              [this, steadiedFrame, &quad](const FrameState& frame, const DrawVariant&,
                                           const gl::RenderTarget& target) {
                  mask_.DrawMask(target, steadiedFrame(frame), quad);
              });
    if (config_.motionEnabled)
        AddWarmUp(motion_.Program().Program(), steadied, stabWanted,
                  [this, steadiedFrame, &quad](const FrameState& frame, const DrawVariant&,
                                               const gl::RenderTarget& target) {
                      motion_.Draw(target, fields_, steadiedFrame(frame), 0.5f, 0.5f, quad);
                  });
    if (built_.motionParamsAdded)
        AddWarmUp(
            stabilisation_.RevealProgram().Program(), [](const FrameState&) { return Fixed(GL_RGBA8); },
            [this](const FrameState&) { return RevealOn(); },
            [this, &quad](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                stabilisation_.WarmUpReveal(target, priming_, frame, quad);
            });
}

// Before the scaled target exists, a stand-in sampled as the half-size one would be.
void FramePipeline::WarmUpBlit(const FrameState& frame, const gl::RenderTarget& target) {
    const gl::RenderTarget* scaled = scaledSlot_.Target();
    const GLuint source =
        scaled ? scaled->texture
               : priming_.StandIn(GL_RGBA8, RenderSize(frame.hostViewport[2], frame.hostViewport[3], 0.5f));
    gl::ScopedFramebuffer bound(target.framebuffer, frame.hostFramebuffer);
    // Set by hand because no PassDraw is used here; AddWarmUp puts the host's viewport back
    // afterwards.
    glViewport(0, 0, target.width, target.height);
    DrawBlit(source);
}

void FramePipeline::QueueDebrisWarmUps() {
    const auto programs = debris_.Programs();
    const GLenum stateFormats[3] = {GL_RGBA32F, GL_RGBA8, GL_RGBA32UI}; // simulation, atlas, bins
    for (size_t index = 0; index < programs.size(); ++index) {
        const PassProgram* program = programs[index];
        // 0 marks a render build, whose format is looked up at each use: index 1 gives GL_RGBA8,
        // index 4 the host's current format.
        const GLenum format = index < 3 ? stateFormats[index] : 0;
        const auto variant = [this, format](const FrameState&) {
            return Fixed(format ? format : priming_.HostFormat());
        };
        // The first three programs serve every preset, while a render build is wanted only if the
        // current preset uses it. The program pointer is captured by value, since the loop
        // variable is gone when the job runs.
        const auto wanted = [this, program, index](const FrameState& frame) {
            const auto renders = debris_.RenderBuildsFor(*DebrisFrameOf(frame).preset);
            return DebrisOn() && (index < 3 || program == renders[0] || program == renders[1]);
        };
        AddWarmUp(
            program->Program(), variant, wanted,
            [this, program](const FrameState& frame, const DrawVariant&, const gl::RenderTarget& target) {
                debris_.WarmUp(*program, DebrisFrameOf(frame), priming_, target, frame.render,
                               frame.hostViewport, host_.ScreenQuad());
            });
    }
}

} // namespace kf
