// Bindings that undo themselves, so every pass leaves the host's GL state as it found it.
#pragma once

#include "gl/GL.h"

namespace kf::gl {

class ScopedFramebuffer {
public:
    explicit ScopedFramebuffer(GLuint framebuffer);
    ~ScopedFramebuffer();
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLint previousDraw_ = 0;
    GLint previousRead_ = 0;
};

class ScopedProgram {
public:
    explicit ScopedProgram(GLuint program) { glUseProgram(program); }
    ~ScopedProgram() { glUseProgram(0); }
    ScopedProgram(const ScopedProgram&) = delete;
    ScopedProgram& operator=(const ScopedProgram&) = delete;
};

// Binds a 2D texture on a unit and leaves the unit empty, with unit 0 active, at scope end.
class ScopedTexture {
public:
    ScopedTexture(GLuint unit, GLuint texture);
    ~ScopedTexture();
    ScopedTexture(const ScopedTexture&) = delete;
    ScopedTexture& operator=(const ScopedTexture&) = delete;

private:
    GLuint unit_;
};

class ScopedViewport {
public:
    ScopedViewport();
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint saved_[4] = {0, 0, 0, 0};
};

} // namespace kf::gl
