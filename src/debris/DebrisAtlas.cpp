/*
 * Runs one pass that draws the next atlas from the effect picture, the latest atlas and two
 * textures of the state generation just written.
 */
#include "debris/DebrisAtlas.h"

#include "glsl/DebrisAtlas.glsl.h"
#include "pipeline/PassDraw.h"

namespace kf {

DebrisAtlas::DebrisAtlas() : program_(glsl::DebrisAtlas) {}

void DebrisAtlas::Run(DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const {
    const gl::Program& program = program_.Program();
    PassDraw draw(state.NextAtlas(), program, frame.hostFramebuffer);
    gl::ScopedTexture effect(0, frame.effect);
    // The old atlas is read while the next one is drawn, since sampling a texture that is also the
    // draw target is undefined. The unit numbers here must match the SetInt calls below.
    gl::ScopedTexture previous(1, state.LatestAtlas().texture);
    gl::ScopedTexture s0(2, state.Next(0).texture);
    gl::ScopedTexture s2(3, state.Next(2).texture);
    program.SetInt("fxTex", 0);
    program.SetInt("prevAtlas", 1);
    program.SetInt("s0Tex", 2);
    program.SetInt("s2Tex", 3);
    program.Set("aspect", frame.aspect);
    quad.Draw();
}

} // namespace kf
