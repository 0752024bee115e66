/*
 * Makes, clears and frees both generations of the debris textures as one unit, so the rest of the
 * code can treat them as all there or all gone.
 */
#include "debris/DebrisState.h"

namespace kf {
namespace {

bool CreateGeneration(gl::RenderTarget (&state)[kDebrisStateTextures], gl::RenderTarget& atlas) {
    for (gl::RenderTarget& target : state)
        if (!gl::CreateTarget(target, kDebrisPieces, 1, GL_RGBA32F))
            return false;
    return gl::CreateTarget(atlas, kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8);
}

} // namespace

bool DebrisState::Create() {
    if (!CreateGeneration(state[0], atlas[0]) || !CreateGeneration(state[1], atlas[1])) {
        // Exists() looks at the first target alone, so a half-made set must not stay behind: it
        // would pass for a complete one.
        Release();
        return false;
    }
    for (int generation = 0; generation < 2; ++generation) {
        for (const gl::RenderTarget& target : state[generation])
            gl::ClearTarget(target);
        gl::ClearTarget(atlas[generation]);
    }
    return true;
}

void DebrisState::Release() {
    for (int generation = 0; generation < 2; ++generation) {
        for (gl::RenderTarget& target : state[generation])
            gl::ReleaseTarget(target);
        gl::ReleaseTarget(atlas[generation]);
    }
}

} // namespace kf
