// A framebuffer with one colour texture: the container every offscreen pass draws into.
#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"

namespace kf::gl {

struct RenderTarget {
    int width = 0;
    int height = 0;
    GLenum format = 0;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0; // never used, kept so every release path frees the same set
    GLuint texture = 0;      // 0 for a joint target, which draws into other targets' textures
    ContextKey context;      // the context that made it

    bool Exists() const { return framebuffer != 0; }
};

// Fails without touching anything if the record already holds a framebuffer: callers release
// first. Linear filtering (nearest for the integer format GL_RGBA32UI), clamped edges; the caller's
// framebuffer bindings are kept.
bool CreateTarget(RenderTarget& target, int width, int height, GLenum format);
void ReleaseTarget(RenderTarget& target);

// A framebuffer that draws into two targets of one size in one pass: fragment outputs 0 and 1. It
// owns only its framebuffer, so release it before the targets it draws into.
bool CreateJointTarget(RenderTarget& joint, const RenderTarget& first, const RenderTarget& second);

// Fills the whole target with one colour, keeping the caller's viewport and framebuffers; the clear
// colour is left at transparent black.
void FillTarget(const RenderTarget& target, float r, float g, float b, float a);
inline void ClearTarget(const RenderTarget& target) {
    FillTarget(target, 0, 0, 0, 0);
}

} // namespace kf::gl
