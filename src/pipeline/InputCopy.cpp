#include "pipeline/InputCopy.h"

namespace kf {

bool InputCopy::Draw(const FrameState& frame) {
    if (!readFramebuffer_) {
        glGenFramebuffers(1, &readFramebuffer_);
        context_ = gl::AdoptName(readFramebuffer_);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.input, 0);
    const bool readable = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (readable) {
        const GLint* viewport = frame.hostViewport;
        // The picture fills the viewport as the main pass stretches it. At the same size the copy is
        // exact with either filter, and nearest lets the driver copy memory rather than draw: llvmpipe
        // draws a linear blit with a shader of its own, which it generates at the first one (30 ms).
        const bool sameSize =
            frame.inputPicture.width == viewport[2] && frame.inputPicture.height == viewport[3];
        glBlitFramebuffer(0, 0, frame.inputPicture.width, frame.inputPicture.height, viewport[0], viewport[1],
                          viewport[0] + viewport[2], viewport[1] + viewport[3], GL_COLOR_BUFFER_BIT,
                          sameSize ? GL_NEAREST : GL_LINEAR);
    }
    // Let go of the host's texture, which the host may delete at any time.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame.hostFramebuffer);
    return readable;
}

void InputCopy::Release() {
    gl::DeleteName(context_, gl::NameKind::Framebuffer, readFramebuffer_);
    readFramebuffer_ = 0;
    context_ = {};
}

} // namespace kf
