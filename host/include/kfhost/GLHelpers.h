// GL helpers for hosts and tests: input textures, host framebuffers, read-back.
// All functions need a current context (and GLEW initialised, which GLContext does). Pixel rows are in
// GL order: row 0 is the bottom of the picture. The helpers restore the bindings they touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "kfhost/HostInstance.h"

namespace kfhost {

// A 2D texture holding a picture of width x height in its lower-left corner; the allocation may be larger
// (hardware size, e.g. padded to a power of two, as some hosts do). Move-only; deletes its GL name.
class Texture {
public:
    Texture() = default;
    ~Texture() { reset(); }
    Texture(Texture&& o) noexcept { *this = std::move(o); }
    Texture& operator=(Texture&& o) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t name = 0;
    uint32_t width = 0, height = 0;
    uint32_t hardwareWidth = 0, hardwareHeight = 0;
    uint32_t internalFormat = 0;

    bool valid() const { return name != 0; }
    InputTexture asInput() const { return {name, width, height, hardwareWidth, hardwareHeight}; }
    void reset();       // glDeleteTextures (context must be current)
    uint32_t release(); // gives up ownership
};

// RGBA8 texture from width*height*4 bytes (null: zeros). hwWidth/hwHeight 0 = picture size; a larger
// allocation is filled with padRGBA (bytes R,G,B,A in memory order) outside the picture. Linear filtering,
// clamp to edge.
Texture createTextureRGBA8(uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t hwWidth = 0,
                           uint32_t hwHeight = 0, uint32_t padRGBA = 0);
// Replaces the picture part of an RGBA8 texture made above.
void updateTextureRGBA8(const Texture& tex, const uint8_t* pixels);
// RGBA16 (16-bit normalised) texture from width*height*4 values (null: zeros), for pictures deeper than
// 8 bits. Linear filtering, clamp to edge.
Texture createTextureRGBA16(uint32_t width, uint32_t height, const uint16_t* pixels);
// Replaces the whole picture of an RGBA8 or RGBA16 texture: width*height*4 values of its depth.
void updateTexture(const Texture& tex, const void* pixels);
// RGBA32F texture from width*height*4 floats (null: zeros).
Texture createTextureRGBA32F(uint32_t width, uint32_t height, const float* pixels);

uint32_t nextPowerOfTwo(uint32_t v);

// A framebuffer with one colour texture (the "host framebuffer"). Move-only.
class Framebuffer {
public:
    Framebuffer() = default;
    ~Framebuffer() { reset(); }
    Framebuffer(Framebuffer&& o) noexcept { *this = std::move(o); }
    Framebuffer& operator=(Framebuffer&& o) noexcept;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    uint32_t fbo = 0;
    uint32_t texture = 0;
    uint32_t width = 0, height = 0;
    uint32_t internalFormat = 0;

    bool valid() const { return fbo != 0; }
    void reset();
};

// internalFormat: GL_RGBA8 (default), GL_RGBA16, GL_RGBA16F, GL_RGBA32F, ... Invalid Framebuffer when
// incomplete.
Framebuffer createFramebuffer(uint32_t width, uint32_t height, uint32_t internalFormat = 0x8058 /*GL_RGBA8*/);
// Clears the framebuffer's colour (restores the previous draw binding and clear colour).
void clearFramebuffer(const Framebuffer& fb, float r, float g, float b, float a);

// Read-back of a framebuffer's colour attachment 0 (fbo 0 not allowed), width*height*4 values, GL row order.
std::vector<uint8_t> readPixelsRGBA8(uint32_t fbo, uint32_t width, uint32_t height);
std::vector<float> readPixelsRGBA32F(uint32_t fbo, uint32_t width, uint32_t height);
inline std::vector<uint8_t> readPixelsRGBA8(const Framebuffer& fb) {
    return readPixelsRGBA8(fb.fbo, fb.width, fb.height);
}
inline std::vector<float> readPixelsRGBA32F(const Framebuffer& fb) {
    return readPixelsRGBA32F(fb.fbo, fb.width, fb.height);
}

// Read-back of RGBA frames through two pixel-pack buffers: the copy of the frame just drawn is queued on
// the GPU while the CPU takes the one queued before, whose transfer has had a whole frame to finish, so
// the CPU never waits for the frame just drawn. Values of 8 bits, or of 16 (native byte order) for
// pictures deeper than 8 bits. Move-only; deletes its buffers (context current).
class PixelReadback {
public:
    PixelReadback() = default;
    PixelReadback(uint32_t width, uint32_t height, uint32_t bitsPerValue = 8);
    ~PixelReadback() { reset(); }
    PixelReadback(PixelReadback&& o) noexcept { *this = std::move(o); }
    PixelReadback& operator=(PixelReadback&& o) noexcept;
    PixelReadback(const PixelReadback&) = delete;
    PixelReadback& operator=(const PixelReadback&) = delete;

    bool valid() const { return buffers_[0] != 0; }
    // Frames queued and not yet taken (0 .. 2).
    uint32_t pending() const { return pending_; }
    // Queues the copy of the framebuffer's colour attachment 0; false when both buffers are pending.
    bool queue(uint32_t fbo);
    // Copies the oldest queued frame into rgba (width*height*4 values, GL row order); false when none is
    // pending.
    bool take(std::vector<uint8_t>& rgba);
    // Hands the oldest queued frame to `use` where the buffer holds it, without a copy; false when none is
    // pending or the buffer cannot be read.
    bool take(const std::function<void(const uint8_t* rgba, size_t bytes)>& use);
    void reset();

private:
    uint32_t buffers_[2] = {0, 0};
    uint32_t width_ = 0, height_ = 0;
    uint32_t bytesPerValue_ = 1;
    uint32_t next_ = 0; // buffer the next queue() fills
    uint32_t pending_ = 0;
};

// Free functions for callers holding raw names.
void deleteTexture(uint32_t& name);
void deleteFramebuffer(uint32_t& fbo, uint32_t& texture);

// glGetError drained; returns the first error (0 when none).
uint32_t drainGLErrors();

} // namespace kfhost
