// Bindings that undo themselves, so every pass leaves the host's GL state as it found it.
#pragma once

#include "gl/GL.h"

namespace kf::gl {

// Binds a framebuffer for a pass of the frame and binds `restoreTo` for drawing and reading at scope
// end. The frame knows the host's framebuffer, so it never asks the driver, which would make a
// threaded driver stop and wait.
class ScopedFramebuffer {
public:
    ScopedFramebuffer(GLuint framebuffer, GLuint restoreTo) : restoreTo_(restoreTo) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }
    ~ScopedFramebuffer() { glBindFramebuffer(GL_FRAMEBUFFER, restoreTo_); }
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLuint restoreTo_;
};

// Binds a framebuffer outside the frame's passes (making and clearing targets, which happens on
// first use and on resizes, and in tests) and puts back whatever draw and read bindings it found.
class KeptFramebuffers {
public:
    explicit KeptFramebuffers(GLuint framebuffer);
    ~KeptFramebuffers();
    KeptFramebuffers(const KeptFramebuffers&) = delete;
    KeptFramebuffers& operator=(const KeptFramebuffers&) = delete;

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
