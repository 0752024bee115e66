/*
 * Takes a frame with debris from the effect's picture to the final image and owns the state the
 * passes share. Prepare has to succeed before Run, which uses the effect target without checking
 * it. Run writes the next generation with the simulation and the atlas, flips, then bins and draws
 * what was just written. The programs stand or fall together: one failed build releases them all
 * and sets a flag that holds until Release.
 */
#include "debris/DebrisLayer.h"

#include "gl/ScopedBindings.h"

#include <algorithm>
#include <cmath>

namespace kf {

bool DebrisLayer::Prepare(int width, int height, int outputWidth, int outputHeight) {
    if (width <= 0 || height <= 0 || !EnsurePrograms() || !effectSlot_.Acquire(width, height) ||
        !bins_.Fit(outputWidth, outputHeight))
        return false;
    // The effect slot and the bins were already requested above, since the output can change size
    // while the effect does not.
    if (width == preparedWidth_ && height == preparedHeight_ && state_.Exists())
        return true;
    // Positions are in texture units, so a new size keeps every living piece where it was.
    if (!state_.Exists() && !state_.Create())
        return false;
    preparedWidth_ = width;
    preparedHeight_ = height;
    return true;
}

std::array<PassProgram*, 3 + kDebrisRenderBuilds> DebrisLayer::Programs() {
    std::array<PassProgram*, 3 + kDebrisRenderBuilds> programs{&simulation_.Program(), &atlas_.Program(),
                                                               &bins_.Program()};
    // The render builds follow the three pass programs, so builds[0] lands at index 3.
    const auto builds = render_.Builds();
    std::copy(builds.begin(), builds.end(), programs.begin() + 3);
    return programs;
}

bool DebrisLayer::ProgramsReady() {
    const auto programs = Programs();
    return std::all_of(programs.begin(), programs.end(), [](PassProgram* p) { return p->IsCompiled(); });
}

bool DebrisLayer::EnsurePrograms() {
    if (ProgramsReady())
        return true;
    if (compileFailed_)
        return false;
    // Every shape's build is made, once per context through the shared cache, so that changing the
    // material never compiles during a performance.
    const auto programs = Programs();
    // The search stops at the first failure, so the programs built before it have to be released
    // below.
    if (std::all_of(programs.begin(), programs.end(), [](PassProgram* p) { return p->EnsureCompiled(); }))
        return true;
    ReleasePrograms();
    compileFailed_ = true;
    return false;
}

// The layer draws with every program or not at all.
void DebrisLayer::AdvanceProgram(PassProgram& program) {
    if (compileFailed_)
        return;
    program.Advance();
    // Settled without being compiled counts as a failed build; an unsettled program simply waits
    // for another call.
    if (program.Settled() && !program.IsCompiled()) {
        ReleasePrograms();
        compileFailed_ = true;
    }
}

std::array<const PassProgram*, 2> DebrisLayer::RenderBuildsFor(const DebrisPreset& preset) {
    const auto builds = render_.Builds();
    // Entry 0 is the build without pieces, which shifts the shapes by one: shape 3 uses builds[4],
    // and shape 20 falls back to builds[9].
    return {builds[0], builds[1 + DebrisShapeBuild(preset.mShape)]};
}

void DebrisLayer::WarmUp(const PassProgram& program, DebrisFrame frame, Priming& priming,
                         const gl::RenderTarget& output, Size effectSize, const GLint (&viewport)[4],
                         const gl::ScreenQuad& quad) {
    if (!warmUpState_.Exists() && !warmUpState_.Create())
        return;
    frame.effect = priming.StandIn(GL_RGBA8, effectSize);
    frame.aspect = static_cast<float>(effectSize.width) / static_cast<float>(std::max(effectSize.height, 1));
    // The program is recognised by its address, so it must be one of this layer's own; one that
    // matches none of the three passes is drawn as a render build.
    if (&program == &simulation_.Program()) {
        simulation_.DrawStage(warmUpState_, frame, 0, quad);
    } else if (&program == &atlas_.Program()) {
        atlas_.Run(warmUpState_, frame, quad);
    } else if (&program == &bins_.Program()) {
        if (bins_.Fit(viewport[2], viewport[3]))
            bins_.Run(warmUpState_, frame, quad);
    } else if (bins_.Fit(viewport[2], viewport[3])) {
        gl::ScopedFramebuffer bound(output.framebuffer, frame.hostFramebuffer);
        glViewport(0, 0, output.width, output.height);
        render_.Draw(program, warmUpState_, frame, bins_, quad);
    }
}

void DebrisLayer::ReleasePrograms() {
    for (PassProgram* program : Programs())
        program->Release();
}

void DebrisLayer::Run(DebrisFrame frame, const GLint (&viewport)[4], const gl::ScreenQuad& quad) {
    const gl::RenderTarget& effect = *EffectTarget();
    frame.effect = effect.texture;
    frame.aspect = static_cast<float>(effect.width) / static_cast<float>(effect.height);
    ++frameCount_;
    clock_ = std::fmod(clock_ + frame.dt, 4096.0f);
    frame.ptime = clock_;
    // The modulo bounds the seed however long the layer runs: frame 1 gives about 1.618, and the
    // largest remainder, 9972, gives just under 6164.
    frame.seed = static_cast<float>(frameCount_ % 9973u) * 0.61803f + 1.0f;

    // The atlas reads the state the simulation has just written, so it comes second. Both write
    // the next generation, and only the flip makes it the latest one that the bins and the render
    // read.
    simulation_.Run(state_, frame, quad);
    atlas_.Run(state_, frame, quad);
    state_.Flip();
    bins_.Run(state_, frame, quad);
    // Binning leaves the viewport at the size of the bin texture, so the caller's is restored
    // before the final draw.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    render_.Run(state_, frame, bins_, quad);
}

void DebrisLayer::Release() {
    ReleasePrograms();
    compileFailed_ = false;
    state_.Release();
    warmUpState_.Release();
    bins_.Release();
    effectSlot_.Release();
    // Zero matches no size Prepare accepts, so the next call goes on to create the state again.
    preparedWidth_ = preparedHeight_ = 0;
}

} // namespace kf
