// A framebuffer with one colour texture: the container every offscreen pass draws into.
#pragma once

#include "gl/GL.h"

namespace kf::gl {

struct RenderTarget {
    int width = 0;
    int height = 0;
    GLenum format = 0;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0; // never used, kept so every release path frees the same set
    GLuint texture = 0;

    bool Exists() const { return framebuffer != 0; }
};

// Fails without touching anything if the record already holds a framebuffer: callers release
// first. Linear filtering, clamped edges; the caller's framebuffer bindings are kept.
bool CreateTarget(RenderTarget& target, int width, int height, GLenum format);
void ReleaseTarget(RenderTarget& target);

// Clears to transparent black at the target's size, keeping the caller's viewport.
void ClearTarget(const RenderTarget& target);

} // namespace kf::gl
