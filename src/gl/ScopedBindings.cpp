/*
 * Sets GL state in constructors and puts it back in destructors, so nested guards have to end in
 * reverse order, as scopes do. KeptFramebuffers and ScopedViewport restore what they read from the
 * driver; ScopedTexture reads nothing and leaves its unit without a 2D texture.
 */
#include "gl/ScopedBindings.h"

namespace kf::gl {

KeptFramebuffers::KeptFramebuffers(GLuint framebuffer) {
    // Saved separately, since the bind below replaces both and the caller's two may differ.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

KeptFramebuffers::~KeptFramebuffers() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead_));
}

ScopedTexture::ScopedTexture(GLuint unit, GLuint texture) : unit_(unit) {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
}

ScopedTexture::~ScopedTexture() {
    glActiveTexture(GL_TEXTURE0 + unit_);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

ScopedViewport::ScopedViewport() {
    glGetIntegerv(GL_VIEWPORT, saved_);
}

ScopedViewport::~ScopedViewport() {
    glViewport(saved_[0], saved_[1], saved_[2], saved_[3]);
}

} // namespace kf::gl
