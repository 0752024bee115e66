/*
 * Blends the host's input with the previous steadied copy and, on request, compares successive
 * copies to draw the reveal trail. Run decides whether the group is active, sizes the targets,
 * draws the copy, replaces `frame.input` with it and then draws the reveal, so passes that should
 * read the steadied picture must run later. Two ping-pong pairs hold the history, each with a
 * warm-up count that is reset whenever its content is stale. The reveal depends on the copy's flip
 * having happened and on both pairs having the same size.
 */
#include "pipeline/Stabilisation.h"

#include "glsl/RevealField.glsl.h"
#include "glsl/Stabilise.glsl.h"
#include "pipeline/PassDraw.h"
#include "pipeline/PassRules.h"

namespace kf {

Stabilisation::Stabilisation() : stabilise_(glsl::Stabilise), revealProgram_(glsl::RevealField) {}

void Stabilisation::Run(FrameState& frame, const Settings& settings, const gl::ScreenQuad& quad) {
    // The copy is needed for smoothed person footage or for the reveal. Otherwise `frame.input`
    // stays untouched, and clearing the flags makes the next active frame start with fresh
    // history.
    if (!(settings.person && settings.edgeSmooth > 0.001f) && !settings.reveal) {
        active_ = revealWasOn_ = false;
        return;
    }
    // Whatever the pair holds from before the pause is stale: ignore it for two frames.
    if (!active_) {
        stabilisedWarmUp_.Reset();
        revealWarmUp_.Reset();
    }
    // Covers the reveal being switched on while the copy was already running: only the trail is
    // stale then, so the copy keeps its history.
    if (settings.reveal && !revealWasOn_)
        revealWarmUp_.Reset();
    active_ = true;
    revealWasOn_ = settings.reveal;

    // On failure the frame carries on with the input it had, and the missing pair makes the next
    // frame try again.
    if (!EnsurePair(StabilisedSize(frame.inputAllocated, frame.renderScale, frame.render)))
        return;
    const bool revealReady = settings.reveal && PrepareReveal();
    DrawStabilise(frame, quad);
    // Only after DrawStabilise, which has to sample the original input; from here on later passes
    // see the copy.
    frame.input = stabilised_.Latest().texture;
    if (revealReady)
        DrawReveal(frame, settings, quad);
}

// Existence alone decides, so a field from an earlier frame is returned even if none was drawn in
// this one.
const gl::RenderTarget* Stabilisation::RevealField() const {
    return reveal_.Exists() ? &reveal_.Latest() : nullptr;
}

void Stabilisation::Release() {
    stabilise_.Release();
    revealProgram_.Release();
    stabilised_.Release();
    reveal_.Release();
    size_ = {0, 0};
    active_ = revealWasOn_ = false;
}

bool Stabilisation::EnsurePair(Size size) {
    if (size.width == size_.width && size.height == size_.height && stabilised_.Exists())
        return true;
    reveal_.Release(); // it compares copies of the old size
    size_ = size;
    stabilisedWarmUp_.Reset();
    revealWarmUp_.Reset();
    // Stored sizes alone don't prevent a retry after a failure, because the check above also
    // requires the pair to exist.
    return stabilised_.CreateCleared(size.width, size.height, GL_RGBA8);
}

// The program is made between frames (see BuildQueue); until then the frame goes on without the reveal.
bool Stabilisation::PrepareReveal() {
    if (!revealProgram_.IsCompiled())
        return false;
    if (reveal_.Exists())
        return true;
    // A new trail has no history, even if the reveal option has been on for many frames while its
    // program was being made.
    revealWarmUp_.Reset();
    return reveal_.CreateCleared(size_.width, size_.height, GL_RGBA8);
}

void Stabilisation::DrawStabilise(const FrameState& frame, const gl::ScreenQuad& quad) {
    const gl::Program& program = stabilise_.Program();
    {
        PassDraw draw(stabilised_.Next(), program, frame.hostFramebuffer);
        gl::ScopedTexture input(0, frame.input);
        gl::ScopedTexture previous(1, stabilised_.Latest().texture);
        program.SetInt("inputTexture", 0);
        program.SetInt("prevTex", 1);
        program.Set("amin", frame.amin);
        program.Set("warm", stabilisedWarmUp_.Uniform());
        quad.Draw();
    }
    // After this, Latest() is this frame's copy and Next() the previous one, which DrawReveal
    // relies on.
    stabilised_.Flip();
    stabilisedWarmUp_.AfterDraw();
}

void Stabilisation::DrawReveal(const FrameState& frame, const Settings& settings,
                               const gl::ScreenQuad& quad) {
    const gl::Program& program = revealProgram_.Program();
    {
        PassDraw draw(reveal_.Next(), program, frame.hostFramebuffer);
        gl::ScopedTexture current(0, stabilised_.Latest().texture);
        // Next() is only read here: until the next stabilise draw overwrites it, it still holds
        // the previous frame's copy.
        gl::ScopedTexture previous(1, stabilised_.Next().texture);
        gl::ScopedTexture trail(2, reveal_.Latest().texture);
        program.SetInt("curTex", 0);
        program.SetInt("prevTex", 1);
        program.SetInt("histTex", 2);
        program.Set("texel", 1.0f / static_cast<float>(size_.width), 1.0f / static_cast<float>(size_.height));
        program.Set("thr", settings.revealThreshold);
        program.Set("decay", settings.decay);
        // Both histories must be valid: two drawn copies to compare and a drawn trail to fade.
        // After a full reset the copy's count reaches 0 in the second frame, before this line, but
        // the reveal's only after that frame's draw, so `warm` becomes 1 in the third.
        const bool warm = revealWarmUp_.count == 0 && stabilisedWarmUp_.count == 0;
        program.Set("warm", warm ? 1.0f : 0.0f);
        quad.Draw();
    }
    reveal_.Flip();
    revealWarmUp_.AfterDraw();
}

} // namespace kf
