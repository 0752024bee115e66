#pragma once

#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScopedBindings.h"

namespace kf {

// One offscreen draw: binds the target (binding the host's framebuffer again afterwards), sets the
// viewport to the target and makes the program current until the scope ends.
class PassDraw {
public:
    PassDraw(const gl::RenderTarget& target, const gl::Program& program, GLuint hostFramebuffer)
        : framebuffer_(target.framebuffer, hostFramebuffer), program_(program.Name()) {
        glViewport(0, 0, target.width, target.height);
    }

private:
    gl::ScopedFramebuffer framebuffer_;
    gl::ScopedProgram program_;
};

} // namespace kf
