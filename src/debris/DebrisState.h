// Where the pieces live between frames: four 96 x 1 float textures per generation (one texel per
// piece) and the atlas of their pictures, twice, so a frame reads one generation and writes the other.
#pragma once

#include "gl/RenderTarget.h"

namespace kf {

constexpr int kDebrisPieces = 96;
constexpr int kDebrisStateTextures = 4;
constexpr int kDebrisAtlasWidth = 384; // 12 x 8 tiles of 32 x 32 texels
constexpr int kDebrisAtlasHeight = 256;

struct DebrisState {
    gl::RenderTarget state[2][kDebrisStateTextures];
    gl::RenderTarget atlas[2];
    int current = 0; // the generation holding the last completed frame; survives Release

    bool Exists() const { return state[0][0].Exists(); }
    // Makes all ten targets and clears them, so every piece starts dead; false leaves none behind.
    bool Create();
    void Release();

    const gl::RenderTarget& Latest(int texture) const { return state[current][texture]; }
    gl::RenderTarget& Next(int texture) { return state[current ^ 1][texture]; }
    const gl::RenderTarget& LatestAtlas() const { return atlas[current]; }
    gl::RenderTarget& NextAtlas() { return atlas[current ^ 1]; }
    void Flip() { current ^= 1; }
};

} // namespace kf
