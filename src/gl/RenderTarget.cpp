/*
 * Makes, clears and frees the framebuffers that offscreen passes draw into. CreateTarget makes a
 * texture of its own, while CreateJointTarget attaches the textures of two existing targets to a
 * new framebuffer. Both fill in size and format only once the framebuffer is complete, and
 * otherwise hand the half-made record to ReleaseTarget, which empties it for another try. Names
 * are deleted through the context recorded when they were made.
 */
#include "gl/RenderTarget.h"

#include "gl/ContextNames.h"
#include "gl/ScopedBindings.h"

namespace kf::gl {

namespace {

// Sizes the driver cannot make are refused before it is asked: some drivers crash on very large
// ones instead of reporting the error.
bool TextureSizeSupported(int width, int height) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return width > 0 && height > 0 && width <= largest && height <= largest;
}

} // namespace

bool CreateTarget(RenderTarget& target, int width, int height, GLenum format) {
    if (target.Exists() || !TextureSizeSupported(width, height))
        return false;
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &target.texture);
    target.context = AdoptName(target.texture);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    // Integer texels are transferred as integers and cannot be filtered: a filtered integer texture
    // is incomplete and reads as zero.
    const bool integer = format == GL_RGBA32UI;
    // No texels are uploaded, but GL still rejects a transfer format and type that do not fit the
    // internal format. GL_RGBA8 goes with bytes, GL_RGBA32UI with unsigned integers and
    // GL_RGBA_INTEGER, and other formats, such as GL_RGBA16F, with floats.
    const GLenum componentType = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : integer ? GL_UNSIGNED_INT : GL_FLOAT;
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0,
                 integer ? GL_RGBA_INTEGER : GL_RGBA, componentType, nullptr);
    // The default minifying filter expects mipmaps. Only level 0 exists here, so the texture would
    // be incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));

    glGenFramebuffers(1, &target.framebuffer);
    AdoptName(target.framebuffer);
    bool complete;
    {
        // The scope ends before the check below, so the caller's framebuffers are bound again
        // before a failed one is deleted.
        KeptFramebuffers bound(target.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        ReleaseTarget(target);
        return false;
    }
    target.width = width;
    target.height = height;
    target.format = format;
    return true;
}

bool CreateJointTarget(RenderTarget& joint, const RenderTarget& first, const RenderTarget& second) {
    // The second target needs no existence test of its own: an empty record is 0 by 0, which
    // cannot equal the size of a target made by CreateTarget.
    if (joint.Exists() || !first.Exists() || first.width != second.width || first.height != second.height)
        return false;
    glGenFramebuffers(1, &joint.framebuffer);
    joint.context = AdoptName(joint.framebuffer);
    bool complete;
    {
        KeptFramebuffers bound(joint.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.texture, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.texture, 0);
        const GLenum outputs[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        // A new framebuffer draws to attachment 0 alone, so output 1 would be lost without this.
        // The setting is stored in the framebuffer and need not be repeated for each pass.
        glDrawBuffers(2, outputs);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        ReleaseTarget(joint);
        return false;
    }
    joint.width = first.width;
    joint.height = first.height;
    joint.format = first.format;
    return true;
}

void ReleaseTarget(RenderTarget& target) {
    DeleteName(target.context, NameKind::Framebuffer, target.framebuffer);
    DeleteName(target.context, NameKind::Renderbuffer, target.renderbuffer);
    DeleteName(target.context, NameKind::Texture, target.texture);
    // Clears the names too, so a second release has nothing left to delete and Exists answers
    // false.
    target = RenderTarget{};
}

void FillTarget(const RenderTarget& target, float r, float g, float b, float a) {
    // Both guards query the driver for what they restore, which can stall a threaded driver.
    ScopedViewport keepViewport;
    KeptFramebuffers bound(target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
}

} // namespace kf::gl
