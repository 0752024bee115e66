// Pieces placed by hand in the debris state textures, for tests that drive the passes directly.
#pragma once

#include "debris/DebrisState.h"

namespace kftest {

// One piece's four state texels, channel by channel.
struct Piece {
    float x = 0, y = 0, vx = 0, vy = 0;
    float life = 0, grav = 0, ang = 0, spin = 0;
    float size = 0, sd = 0, spawned = 0, lifeS = 1;
    float z = 0, vz = 0, tilt = 0, tspd = 0;
};

// Writes the piece into texel `index` of the latest generation.
inline void Place(const kf::DebrisState& state, int index, const Piece& piece) {
    const float texels[4][4] = {{piece.x, piece.y, piece.vx, piece.vy},
                                {piece.life, piece.grav, piece.ang, piece.spin},
                                {piece.size, piece.sd, piece.spawned, piece.lifeS},
                                {piece.z, piece.vz, piece.tilt, piece.tspd}};
    for (int k = 0; k < kf::kDebrisStateTextures; ++k) {
        glBindTexture(GL_TEXTURE_2D, state.Latest(k).texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, index, 0, 1, 1, GL_RGBA, GL_FLOAT, texels[k]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace kftest
