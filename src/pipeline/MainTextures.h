// The textures the main pass reads, by unit, and their bindings for one draw: the frame's own, or
// a warm-up's with stand-ins for what does not exist yet (Priming.h).
#pragma once

#include "gl/ScopedBindings.h"
#include "pipeline/TextureUnits.h"

namespace kf {

// 0 leaves a unit empty.
struct MainTextures {
    GLuint input = 0;
    GLuint mask = 0;
    GLuint motion = 0;
    GLuint physics = 0;
    GLuint inertia = 0;
    GLuint reveal = 0;
    GLuint echo[4] = {0, 0, 0, 0};
    GLuint state = 0;
    GLuint pre = 0;
};

class MainTextureBindings {
public:
    explicit MainTextureBindings(const MainTextures& textures)
        : input_(unit::kInput, textures.input), mask_(unit::kMask, textures.mask),
          motion_(unit::kMotion, textures.motion), physics_(unit::kPhysics, textures.physics),
          inertia_(unit::kInertia, textures.inertia), reveal_(unit::kReveal, textures.reveal),
          echo0_(unit::kEcho0 + 0, textures.echo[0]), echo1_(unit::kEcho0 + 1, textures.echo[1]),
          echo2_(unit::kEcho0 + 2, textures.echo[2]), echo3_(unit::kEcho0 + 3, textures.echo[3]),
          state_(unit::kState, textures.state), pre_(unit::kPre, textures.pre) {}

private:
    gl::ScopedTexture input_, mask_, motion_, physics_, inertia_, reveal_;
    gl::ScopedTexture echo0_, echo1_, echo2_, echo3_;
    gl::ScopedTexture state_, pre_;
};

} // namespace kf
