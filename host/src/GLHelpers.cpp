/*
 * Creates, fills, reads back and deletes 2D textures and framebuffers in the current GL context.
 * The guard structs query the bindings and pixel-store settings a function is about to change and
 * put them back when it returns. Pixels are tightly packed RGBA, and for uploads the value type
 * follows from the internal format. Textures, framebuffers and readback buffers are owned through
 * their GL names, with 0 meaning nothing to free, and a move empties the source. Asynchronous
 * readback alternates two pack buffers between queue and take.
 */
#include "kfhost/GLHelpers.h"

#include <GL/glew.h>

#include <cstring>

namespace kfhost {
namespace {

// Saves the binding of the active texture unit and restores it on whichever unit is active at
// destruction, so the unit must not change in between.
struct SavedTexture2D {
    GLint tex = 0;
    SavedTexture2D() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex); }
    ~SavedTexture2D() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex)); }
};

// Draw and read targets are saved apart because they may hold different framebuffers, while a bind
// to GL_FRAMEBUFFER replaces both.
struct SavedFramebuffers {
    GLint draw = 0, read = 0;
    SavedFramebuffers() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    }
    ~SavedFramebuffers() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    }
};

struct SavedPixelStore {
    GLint unpackAlign = 4, packAlign = 4, unpackRow = 0, unpackBuffer = 0, packBuffer = 0;
    SavedPixelStore() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlign);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlign);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRow);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        // Alignment 1 and row length 0 make rows follow one another without gaps, which is how the
        // vectors and pointers here are laid out.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // While a pixel buffer is bound, GL takes the pointer given to glTexImage2D or
        // glReadPixels as an offset into that buffer, so both are unbound before client memory is
        // used.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ~SavedPixelStore() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlign);
        glPixelStorei(GL_PACK_ALIGNMENT, packAlign);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRow);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    }
};

// Acts on the texture bound to the active unit. Only level 0 is ever filled here, and GL's default
// minifying filter expects mipmaps, so without GL_LINEAR the texture would be incomplete.
void setSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool isFloatFormat(GLenum f) {
    switch (f) {
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_RGB16F:
    case GL_RGB32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_R16F:
    case GL_R32F:
    case GL_R11F_G11F_B10F:
        return true;
    default:
        return false;
    }
}

// The client-side type of one value of an RGBA texture of this format.
GLenum valueType(GLenum internalFormat) {
    // Half-float formats also travel as 32-bit floats, and GL converts them.
    if (isFloatFormat(internalFormat))
        return GL_FLOAT;
    return internalFormat == GL_RGBA16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
}

size_t bytesPerValue(GLenum type) {
    return type == GL_FLOAT ? 4 : type == GL_UNSIGNED_SHORT ? 2 : 1;
}

// A texture of exactly the picture's size from width*height*4 values of the format's type (null: zeros).
Texture createPlainTexture(uint32_t width, uint32_t height, GLenum internalFormat, const void* pixels) {
    Texture t;
    if (width == 0 || height == 0)
        return t;
    SavedTexture2D savedTex;
    SavedPixelStore savedStore;
    const GLenum type = valueType(internalFormat);
    std::vector<uint8_t> zeros;
    if (!pixels) {
        // Storage allocated from a null pointer has undefined contents, so real zeros are
        // uploaded. A 4 by 2 GL_RGBA16 texture needs 4 * 2 * 4 * 2 = 64 bytes.
        zeros.assign(size_t(width) * height * 4 * bytesPerValue(type), 0);
        pixels = zeros.data();
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    setSampling();
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), GLsizei(width), GLsizei(height), 0, GL_RGBA, type,
                 pixels);
    t.name = name;
    t.width = t.hardwareWidth = width;
    t.height = t.hardwareHeight = height;
    t.internalFormat = internalFormat;
    return t;
}

} // namespace

uint32_t nextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    // Gives 8 for 5, 8 for 8 and 1 for 0. The second test stops at 2^31, where one more shift
    // would turn p into 0 and the loop would never end.
    while (p < v && p < 0x80000000u)
        p <<= 1;
    return p;
}

// Frees the texture held so far, then takes over the other one and clears its name, so that only
// one object deletes it. The self-test keeps a move onto itself from deleting the texture.
Texture& Texture::operator=(Texture&& o) noexcept {
    if (this != &o) {
        reset();
        name = o.name;
        width = o.width;
        height = o.height;
        hardwareWidth = o.hardwareWidth;
        hardwareHeight = o.hardwareHeight;
        internalFormat = o.internalFormat;
        o.name = 0;
    }
    return *this;
}

void Texture::reset() {
    if (name) {
        GLuint n = name;
        glDeleteTextures(1, &n);
    }
    name = 0;
}

// Hands the GL name to the caller, who then has to delete it.
uint32_t Texture::release() {
    uint32_t n = name;
    name = 0;
    return n;
}

// The picture may sit in a larger texture: width and height stay the picture's size, and the
// hardware size is raised to at least that, so passing 0 means no padding. The picture starts at
// texel (0, 0) and the rest is filled with padRGBA.
Texture createTextureRGBA8(uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t hwWidth,
                           uint32_t hwHeight, uint32_t padRGBA) {
    Texture t;
    if (width == 0 || height == 0)
        return t;
    if (hwWidth < width)
        hwWidth = width;
    if (hwHeight < height)
        hwHeight = height;
    SavedTexture2D savedTex;
    SavedPixelStore savedStore;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    setSampling();
    if (hwWidth == width && hwHeight == height) {
        std::vector<uint8_t> zeros;
        if (!pixels) {
            zeros.assign(size_t(width) * height * 4, 0);
            pixels = zeros.data();
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels);
    } else {
        std::vector<uint8_t> full(size_t(hwWidth) * hwHeight * 4);
        // The four bytes are copied in memory order, so on a little-endian machine the lowest byte
        // is red and 0xFF0000FF gives opaque red.
        for (size_t i = 0; i < size_t(hwWidth) * hwHeight; ++i)
            std::memcpy(&full[i * 4], &padRGBA, 4);
        for (uint32_t y = 0; y < height; ++y) {
            // Source rows are width pixels apart, destination rows hwWidth. For a 3 by 2 picture
            // in a 4 by 4 texture, row 1 is read from byte 12 and written at byte 16.
            uint8_t* dst = &full[(size_t(y) * hwWidth) * 4];
            if (pixels)
                std::memcpy(dst, pixels + size_t(y) * width * 4, size_t(width) * 4);
            else
                std::memset(dst, 0, size_t(width) * 4);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(hwWidth), GLsizei(hwHeight), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, full.data());
    }
    t.name = name;
    t.width = width;
    t.height = height;
    t.hardwareWidth = hwWidth;
    t.hardwareHeight = hwHeight;
    t.internalFormat = GL_RGBA8;
    return t;
}

void updateTextureRGBA8(const Texture& tex, const uint8_t* pixels) {
    updateTexture(tex, pixels);
}

// Replaces only the picture area, so padding keeps its colour. The buffer must hold width * height
// * 4 values of the type that valueType gives for the texture's format.
void updateTexture(const Texture& tex, const void* pixels) {
    if (!tex.valid() || !pixels)
        return;
    SavedTexture2D savedTex;
    SavedPixelStore savedStore;
    glBindTexture(GL_TEXTURE_2D, tex.name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(tex.width), GLsizei(tex.height), GL_RGBA,
                    valueType(tex.internalFormat), pixels);
}

Texture createTextureRGBA16(uint32_t width, uint32_t height, const uint16_t* pixels) {
    return createPlainTexture(width, height, GL_RGBA16, pixels);
}

Texture createTextureRGBA32F(uint32_t width, uint32_t height, const float* pixels) {
    return createPlainTexture(width, height, GL_RGBA32F, pixels);
}

Framebuffer& Framebuffer::operator=(Framebuffer&& o) noexcept {
    if (this != &o) {
        reset();
        fbo = o.fbo;
        texture = o.texture;
        width = o.width;
        height = o.height;
        internalFormat = o.internalFormat;
        o.fbo = 0;
        o.texture = 0;
    }
    return *this;
}

// Both members are passed by reference and come back as 0, so a second reset does nothing.
void Framebuffer::reset() {
    deleteFramebuffer(fbo, texture);
}

Framebuffer createFramebuffer(uint32_t width, uint32_t height, uint32_t internalFormat) {
    Framebuffer fb;
    if (width == 0 || height == 0)
        return fb;
    if (internalFormat == 0)
        internalFormat = GL_RGBA8;
    SavedTexture2D savedTex;
    SavedFramebuffers savedFbo;
    SavedPixelStore savedStore;
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    setSampling();
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), GLsizei(width), GLsizei(height), 0, GL_RGBA,
                 valueType(internalFormat), nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The names go into fb before the status is looked at, so that reset can delete them when the
    // framebuffer is incomplete. The caller then gets zero names.
    fb.fbo = fbo;
    fb.texture = tex;
    fb.width = width;
    fb.height = height;
    fb.internalFormat = internalFormat;
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        fb.reset();
        return fb;
    }
    // Start from transparent black, like a fresh host layer.
    GLfloat cc[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(cc[0], cc[1], cc[2], cc[3]);
    return fb;
}

void clearFramebuffer(const Framebuffer& fb, float r, float g, float b, float a) {
    if (!fb.valid())
        return;
    SavedFramebuffers savedFbo;
    GLfloat cc[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, cc);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // glClear obeys the scissor test, so with it left on only the scissor box would be filled.
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb.fbo);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(cc[0], cc[1], cc[2], cc[3]);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}

std::vector<uint8_t> readPixelsRGBA8(uint32_t fbo, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out(size_t(width) * height * 4);
    if (out.empty())
        return out;
    SavedFramebuffers savedFbo;
    SavedPixelStore savedStore;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Framebuffer 0 has no colour attachments, so its back buffer is read instead.
    glReadBuffer(fbo ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

std::vector<float> readPixelsRGBA32F(uint32_t fbo, uint32_t width, uint32_t height) {
    std::vector<float> out(size_t(width) * height * 4);
    if (out.empty())
        return out;
    SavedFramebuffers savedFbo;
    SavedPixelStore savedStore;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(fbo ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_FLOAT, out.data());
    return out;
}

// Allocates two buffers of one frame each. Up to 8 bits per value take one byte and more take two,
// so 1920 by 1080 at 10 bits needs 1920 * 1080 * 4 * 2 = 16588800 bytes per buffer. If GL reports
// an error, both buffers are deleted again.
PixelReadback::PixelReadback(uint32_t width, uint32_t height, uint32_t bitsPerValue)
    : width_(width), height_(height), bytesPerValue_(bitsPerValue > 8 ? 2 : 1) {
    GLint saved = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &saved);
    glGenBuffers(2, buffers_);
    for (GLuint b : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(width) * height * 4 * bytesPerValue_, nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(saved));
    if (glGetError() != GL_NO_ERROR)
        reset();
}

PixelReadback& PixelReadback::operator=(PixelReadback&& o) noexcept {
    if (this != &o) {
        reset();
        // reset has just zeroed the names on this side, so the swap leaves two zeros in the
        // source.
        std::swap(buffers_, o.buffers_);
        width_ = o.width_;
        height_ = o.height_;
        bytesPerValue_ = o.bytesPerValue_;
        next_ = o.next_;
        pending_ = o.pending_;
        o.pending_ = 0;
    }
    return *this;
}

void PixelReadback::reset() {
    if (valid())
        glDeleteBuffers(2, buffers_);
    buffers_[0] = buffers_[1] = 0;
    pending_ = 0;
}

// Starts a copy of the framebuffer into the next pack buffer. It refuses when both buffers hold
// frames not yet taken, so a waiting frame is not overwritten.
bool PixelReadback::queue(uint32_t fbo) {
    if (!valid() || pending_ == 2)
        return false;
    SavedFramebuffers savedFbo;
    SavedPixelStore savedStore;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Has to follow savedStore, whose constructor unbinds the pack buffer. With a buffer bound,
    // the null pointer in glReadPixels means offset 0 into it, and the call can return before the
    // copy is finished.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[next_]);
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA,
                 bytesPerValue_ == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE, nullptr);
    next_ ^= 1;
    ++pending_;
    return true;
}

bool PixelReadback::take(std::vector<uint8_t>& rgba) {
    return take([&](const uint8_t* pixels, size_t bytes) { rgba.assign(pixels, pixels + bytes); });
}

// Lends the oldest queued frame to the callback. The pointer is valid only during that call,
// because the buffer is unmapped right after it. Mapping waits for the copy if it is still
// running. Returns false when nothing is queued or the map fails.
bool PixelReadback::take(const std::function<void(const uint8_t* rgba, size_t bytes)>& use) {
    if (pending_ == 0)
        return false;
    // With two frames waiting, next_ has come round to the older one; with one waiting, it is in
    // the other buffer. Queueing into 0 and then 1 leaves next_ at 0 and pending_ at 2, so 0 is
    // taken first; then pending_ is 1 and the next take reads 0 ^ 1 = 1.
    const uint32_t oldest = pending_ == 2 ? next_ : next_ ^ 1;
    const size_t bytes = size_t(width_) * height_ * 4 * bytesPerValue_;
    SavedPixelStore savedStore;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest]);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
    // Counted down before the map is checked, so a frame that cannot be mapped is dropped and does
    // not block the queue.
    --pending_;
    if (!mapped)
        return false;
    use(static_cast<const uint8_t*>(mapped), bytes);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    return true;
}

void deleteTexture(uint32_t& name) {
    if (name) {
        GLuint n = name;
        glDeleteTextures(1, &n);
    }
    name = 0;
}

void deleteFramebuffer(uint32_t& fbo, uint32_t& texture) {
    if (fbo) {
        GLuint f = fbo;
        glDeleteFramebuffers(1, &f);
    }
    fbo = 0;
    deleteTexture(texture);
}

// Empties GL's error queue and returns the first error found, or GL_NO_ERROR. The limit of 64 ends
// the loop even if glGetError keeps reporting errors.
uint32_t drainGLErrors() {
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 64; ++i) {
        GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        if (first == GL_NO_ERROR)
            first = e;
    }
    return first;
}

} // namespace kfhost
