/*
 * Draws a steadied copy from the frame's input and the previous copy, then puts it in place of
 * frame.input for the passes that follow. With the reveal on, a second draw takes the new copy,
 * the one before and the old trail, and writes the next trail. Run must draw and flip the copies
 * before the reveal, whose sources depend on which slot is the latest. The warm-ups reuse the same
 * draws but flip nothing and leave the counters alone.
 */
#include "pipeline/Stabilisation.h"

#include "glsl/RevealField.glsl.h"
#include "glsl/Stabilise.glsl.h"
#include "pipeline/PassDraw.h"
#include "pipeline/PassRules.h"

namespace kf {

Stabilisation::Stabilisation() : stabilise_(glsl::Stabilise), revealProgram_(glsl::RevealField) {}

void Stabilisation::Run(FrameState& frame, const Settings& settings, const gl::ScreenQuad& quad) {
    // The reveal needs the copies even when edge smoothing is off, so either use alone keeps the
    // group running. Otherwise frame.input stays as it is and the targets are kept for later.
    if (!(settings.person && settings.edgeSmooth > 0.001f) && !settings.reveal) {
        active_ = revealWasOn_ = false;
        return;
    }
    // Whatever the pair holds from before the pause is stale: ignore it for two frames.
    if (!active_) {
        stabilisedWarmUp_.Reset();
        revealWarmUp_.Reset();
    }
    // The reveal can come on while the group is already running: the copies are then current and
    // only the trail is stale.
    if (settings.reveal && !revealWasOn_)
        revealWarmUp_.Reset();
    active_ = true;
    revealWasOn_ = settings.reveal;

    // Without a pair the frame keeps its input. EnsurePair finds the pair missing on the next run
    // and tries again.
    if (!EnsurePair(StabilisedSize(frame.inputAllocated, frame.renderScale, frame.render)))
        return;
    const bool revealReady = settings.reveal && PrepareReveal();
    DrawStabilise(stabilised_.Next(), frame, stabilised_.Latest().texture, quad);
    stabilised_.Flip();
    stabilisedWarmUp_.AfterDraw();
    // Only after the draw, which still reads the unsteadied input through frame.input.
    frame.input = stabilised_.Latest().texture;
    if (revealReady) {
        // After the flip Next() is the previous copy, not yet overwritten. If the index was 0, the
        // draw wrote slot 1, so Latest() is slot 1 and Next() is slot 0.
        const RevealSources sources{stabilised_.Latest().texture, stabilised_.Next().texture,
                                    reveal_.Latest().texture};
        DrawReveal(reveal_.Next(), sources, settings, frame, quad);
        reveal_.Flip();
        revealWarmUp_.AfterDraw();
    }
}

const gl::RenderTarget* Stabilisation::RevealField() const {
    return reveal_.Exists() ? &reveal_.Latest() : nullptr;
}

void Stabilisation::Release() {
    stabilise_.Release();
    revealProgram_.Release();
    stabilised_.Release();
    reveal_.Release();
    size_ = {0, 0};
    // With active_ cleared, the next run restarts both warm-up counters.
    active_ = revealWasOn_ = false;
}

bool Stabilisation::EnsurePair(Size size) {
    if (size.width == size_.width && size.height == size_.height && stabilised_.Exists())
        return true;
    // PrepareReveal makes the trail again at the new size when the reveal next runs.
    reveal_.Release(); // it compares copies of the old size
    size_ = size;
    stabilisedWarmUp_.Reset();
    revealWarmUp_.Reset();
    return stabilised_.CreateCleared(size.width, size.height, GL_RGBA8);
}

// The program is made between frames (see BuildQueue); until then the frame goes on without the reveal.
bool Stabilisation::PrepareReveal() {
    if (!revealProgram_.IsCompiled())
        return false;
    if (reveal_.Exists())
        return true;
    revealWarmUp_.Reset();
    return reveal_.CreateCleared(size_.width, size_.height, GL_RGBA8);
}

void Stabilisation::DrawStabilise(const gl::RenderTarget& target, const FrameState& frame, GLuint previous,
                                  const gl::ScreenQuad& quad) const {
    const gl::Program& program = stabilise_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture input(0, frame.input);
    gl::ScopedTexture previousCopy(1, previous);
    program.SetInt("inputTexture", 0);
    program.SetInt("prevTex", 1);
    program.Set("amin", frame.amin);
    program.Set("warm", stabilisedWarmUp_.Uniform());
    quad.Draw();
}

void Stabilisation::DrawReveal(const gl::RenderTarget& target, const RevealSources& sources,
                               const Settings& settings, const FrameState& frame,
                               const gl::ScreenQuad& quad) const {
    const gl::Program& program = revealProgram_.Program();
    PassDraw draw(target, program, frame.hostFramebuffer);
    gl::ScopedTexture current(0, sources.current);
    gl::ScopedTexture previous(1, sources.previous);
    gl::ScopedTexture trail(2, sources.trail);
    program.SetInt("curTex", 0);
    program.SetInt("prevTex", 1);
    program.SetInt("histTex", 2);
    program.Set("texel", 1.0f / static_cast<float>(size_.width), 1.0f / static_cast<float>(size_.height));
    program.Set("thr", settings.revealThreshold);
    program.Set("decay", settings.decay);
    // Both the trail and the copies must have history. Run counts the copy's draw before this one:
    // after a reset the counters for copy and trail read 1 and 2 in the first frame, 0 and 1 in
    // the second, and 0 and 0 in the third, the first to use history.
    const bool warm = revealWarmUp_.count == 0 && stabilisedWarmUp_.count == 0;
    program.Set("warm", warm ? 1.0f : 0.0f);
    quad.Draw();
}

GLuint Stabilisation::SteadiedInput(Priming& priming, const FrameState& frame) const {
    if (stabilised_.Exists())
        return stabilised_.Latest().texture;
    return priming.StandIn(GL_RGBA8, StabilisedSize(frame.inputAllocated, frame.renderScale, frame.render));
}

GLuint Stabilisation::RevealFieldOrStandIn(Priming& priming, const FrameState& frame) const {
    if (reveal_.Exists())
        return reveal_.Latest().texture;
    return priming.StandIn(GL_RGBA8, StabilisedSize(frame.inputAllocated, frame.renderScale, frame.render));
}

void Stabilisation::WarmUpStabilise(const gl::RenderTarget& target, Priming& priming, const FrameState& frame,
                                    const gl::ScreenQuad& quad) const {
    DrawStabilise(target, frame, SteadiedInput(priming, frame), quad);
}

void Stabilisation::WarmUpReveal(const gl::RenderTarget& target, Priming& priming, const FrameState& frame,
                                 const gl::ScreenQuad& quad) const {
    const GLuint copy = SteadiedInput(priming, frame);
    // One texture can serve as both copies, since the result of a warm-up is not kept as a trail.
    const RevealSources sources{copy, copy, RevealFieldOrStandIn(priming, frame)};
    // DrawReveal reads only the last two values, threshold 0 and decay 1; the others steer Run.
    const Settings settings{false, 0.0f, true, 0.0f, 1.0f};
    DrawReveal(target, sources, settings, frame, quad);
}

} // namespace kf
