// The falling-debris layer: pieces torn from the effect's picture where the body moves, simulated
// on the GPU and drawn in front of and behind the effect in place of the upscale.
#pragma once

#include "debris/DebrisAtlas.h"
#include "debris/DebrisBins.h"
#include "debris/DebrisFrame.h"
#include "debris/DebrisRender.h"
#include "debris/DebrisSimulation.h"
#include "debris/DebrisState.h"
#include "gl/ScreenQuad.h"
#include "pipeline/Priming.h"
#include "pipeline/TargetPool.h"

#include <array>
#include <cstdint>

namespace kf {

class DebrisLayer {
public:
    // Makes the programs (once; a failed build is not retried until Release), the effect target at
    // the main pass's size, the state and the tile bins of the output the pieces are drawn on. False
    // means the frame goes on without debris.
    bool Prepare(int width, int height, int outputWidth, int outputHeight);
    // Where the main pass draws when the layer is active; valid after a successful Prepare.
    const gl::RenderTarget* EffectTarget() const { return effectSlot_.Target(); }

    // One step of every piece from the effect target's picture, then the final picture into the
    // caller's framebuffer over `viewport`, whose size is the output given to Prepare. Fills in the
    // frame's seed, clock and effect picture.
    void Run(DebrisFrame frame, const GLint (&viewport)[4], const gl::ScreenQuad& quad);

    // Frees every GL object. The pieces' clock, frame counter and generation carry on afterwards.
    void Release();

    const DebrisState& State() const { return state_; }

    // Builds the programs unless they exist or a build failed since the last Release.
    bool EnsurePrograms();
    // For callers that spread the builds over frames: every program, and one step of one of them
    // (see PassProgram::Advance). One failure drops them all, until Release.
    std::array<PassProgram*, 3 + kDebrisRenderBuilds> Programs();
    void AdvanceProgram(PassProgram& program);
    bool ProgramsReady();
    bool ProgramFailed() const { return compileFailed_; }
    // The render builds a frame of this preset draws with.
    std::array<const PassProgram*, 2> RenderBuildsFor(const DebrisPreset& preset);

    // The warm-up (Priming.h) of one of Programs(), drawn as Run draws it, reading a state of its
    // own (made for the first warm-up, kept until Release) and a stand-in for the effect target of
    // `effectSize`. The render builds draw into `output`, of the host framebuffer's format; the other
    // passes into that state, or into the bins, fitted to the output as Prepare fits them: every
    // frame redraws the bins before reading them.
    void WarmUp(const PassProgram& program, DebrisFrame frame, Priming& priming,
                const gl::RenderTarget& output, Size effectSize, const GLint (&viewport)[4],
                const gl::ScreenQuad& quad);

private:
    void ReleasePrograms();

    DebrisSimulation simulation_;
    DebrisAtlas atlas_;
    DebrisBins bins_;
    DebrisRender render_;
    bool compileFailed_ = false;
    DebrisState state_;
    DebrisState warmUpState_;
    PoolSlot effectSlot_;
    int preparedWidth_ = 0;
    int preparedHeight_ = 0;
    float clock_ = 0.0f; // seconds, wrapping so the twinkle keeps its precision
    uint32_t frameCount_ = 0;
};

} // namespace kf
