// Texture upload and read-back, host framebuffers, the GL state snapshot, PNG files.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kfhost/GLContext.h"
#include "kfhost/GLHelpers.h"
#include "kfhost/GLState.h"
#include "kfhost/Png.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts on its own context with GL's
// initial state. The context is a member, so textures and framebuffers local to a test body are
// released before it goes.
class GLHelpers : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no GL call is made without a
    // context.
    void SetUp() override { ASSERT_TRUE(ctx.ok()) << ctx.error(); }
    kfhost::GLContext ctx;
};

// Each channel follows its own formula, so swapped channels, shifted columns or flipped rows
// change bytes. Values wrap at 256: in a 37 x 21 picture the texel at (36, 20) gets red 252 + 20 =
// 272, stored as 16, then green 220, blue 48 and alpha 219.
std::vector<uint8_t> pattern(uint32_t w, uint32_t h) {
    // Widening before the product keeps the byte count from wrapping in 32 bits.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 11);
            p[2] = uint8_t(x ^ y);
            p[3] = uint8_t(255 - x);
        }
    return px;
}

// Copies a texture into a framebuffer of the same picture size through a read framebuffer and a blit.
void blitTextureTo(const kfhost::Texture& tex, const kfhost::Framebuffer& dst) {
    GLuint readFbo = 0;
    glGenFramebuffers(1, &readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.name, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst.fbo);
    // Both rectangles are the picture's size, not the allocation's, so padding is never copied. At
    // equal sizes the nearest filter moves texels unchanged.
    glBlitFramebuffer(0, 0, GLint(tex.width), GLint(tex.height), 0, 0, GLint(tex.width), GLint(tex.height),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Leaves framebuffer 0 bound for both reading and drawing, which the state comparison in the
    // read-back test relies on.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &readFbo);
}

TEST_F(GLHelpers, RGBA8TextureRoundTrip) {
    const uint32_t w = 37, h = 21; // odd sizes: no row-alignment luck
    auto px = pattern(w, h);
    kfhost::Texture tex = kfhost::createTextureRGBA8(w, h, px.data());
    ASSERT_TRUE(tex.valid());
    EXPECT_EQ(tex.hardwareWidth, w);
    kfhost::Framebuffer fb = kfhost::createFramebuffer(w, h);
    ASSERT_TRUE(fb.valid());
    blitTextureTo(tex, fb);
    EXPECT_EQ(kfhost::readPixelsRGBA8(fb), px);
    EXPECT_EQ(kfhost::drainGLErrors(), 0u);
}

TEST_F(GLHelpers, PaddedTextureKeepsPictureInLowerLeft) {
    const uint32_t w = 40, h = 24;
    auto px = pattern(w, h);
    // 40 x 24 is padded to 64 x 32. The fill colour's lowest byte is red, so 0xFFFF00FF reads back
    // as FF, 00, FF, FF.
    kfhost::Texture tex = kfhost::createTextureRGBA8(w, h, px.data(), kfhost::nextPowerOfTwo(w),
                                                     kfhost::nextPowerOfTwo(h), 0xFFFF00FFu);
    ASSERT_TRUE(tex.valid());
    EXPECT_EQ(tex.hardwareWidth, 64u);
    EXPECT_EQ(tex.hardwareHeight, 32u);
    kfhost::InputTexture in = tex.asInput();
    EXPECT_EQ(in.width, w);
    EXPECT_EQ(in.hardwareWidth, 64u);
    // Whole allocation read back: picture bottom-left, padding elsewhere.
    kfhost::Framebuffer fb = kfhost::createFramebuffer(64, 32);
    // blitTextureTo would copy only the 40 x 24 picture, so the blit is written out here to cover
    // the padding as well.
    GLuint readFbo = 0;
    glGenFramebuffers(1, &readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex.name, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb.fbo);
    glBlitFramebuffer(0, 0, 64, 32, 0, 0, 64, 32, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &readFbo);
    auto back = kfhost::readPixelsRGBA8(fb);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t* got = &back[(size_t(y) * 64 + x) * 4];
            // The two buffers have different row lengths, 64 texels in the read-back and 40 in the
            // source. Texel (39, 23) is the last of the picture; (40, 0) is already padding.
            if (x < w && y < h) {
                const uint8_t* want = &px[(size_t(y) * w + x) * 4];
                ASSERT_EQ(0, std::memcmp(got, want, 4)) << x << "," << y;
            } else {
                ASSERT_EQ(got[0], 0xFF);
                ASSERT_EQ(got[1], 0x00);
                ASSERT_EQ(got[2], 0xFF);
                ASSERT_EQ(got[3], 0xFF);
            }
        }
}

TEST_F(GLHelpers, FloatTextureRoundTripKeepsValuesOutsideZeroOne) {
    const uint32_t w = 5, h = 3;
    std::vector<float> px(w * h * 4);
    // The 60 values run from -3.0 to about 18.83, so clamping to 0..1 anywhere on the way would
    // show.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = float(i) * 0.37f - 3.0f;
    kfhost::Texture tex = kfhost::createTextureRGBA32F(w, h, px.data());
    ASSERT_TRUE(tex.valid());
    // The target must be a float format too: a normalised one would clamp the values during the
    // blit.
    kfhost::Framebuffer fb = kfhost::createFramebuffer(w, h, GL_RGBA32F);
    ASSERT_TRUE(fb.valid());
    blitTextureTo(tex, fb);
    auto back = kfhost::readPixelsRGBA32F(fb);
    ASSERT_EQ(back.size(), px.size());
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_FLOAT_EQ(back[i], px[i]) << i;
}

// Pictures deeper than 8 bits keep every 16-bit value from upload through a 16-bit host framebuffer to the
// read-back, also when the texture's picture is replaced.
TEST_F(GLHelpers, SixteenBitPicturesKeepEveryValue) {
    const uint32_t w = 37, h = 21;
    std::vector<uint16_t> first(size_t(w) * h * 4), second(first.size());
    // With 3108 values the first picture wraps around 16 bits many times, while the second falls
    // from 65535 to 25144 without wrapping.
    for (size_t i = 0; i < first.size(); ++i) {
        first[i] = uint16_t(i * 4099 + 1); // not multiples of 257: no 8-bit value maps onto them
        second[i] = uint16_t(65535 - i * 13);
    }
    kfhost::Texture tex = kfhost::createTextureRGBA16(w, h, first.data());
    ASSERT_TRUE(tex.valid());
    kfhost::Framebuffer fb = kfhost::createFramebuffer(w, h, GL_RGBA16);
    ASSERT_TRUE(fb.valid());
    kfhost::PixelReadback readback(w, h, 16);
    ASSERT_TRUE(readback.valid());
    for (const auto* picture : {&first, &second}) {
        kfhost::updateTexture(tex, picture->data());
        blitTextureTo(tex, fb);
        // Each picture is queued and taken within its own pass, so no more than one is ever
        // pending.
        ASSERT_TRUE(readback.queue(fb.fbo));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readback.take(bytes));
        // Two bytes a channel: 3108 values give 6216 bytes, compared below in the machine's own
        // byte order.
        ASSERT_EQ(bytes.size(), picture->size() * 2);
        EXPECT_EQ(0, std::memcmp(bytes.data(), picture->data(), bytes.size()));
    }
    EXPECT_EQ(kfhost::drainGLErrors(), 0u);
}

TEST_F(GLHelpers, FramebufferClearAndHelpersLeaveStateAlone) {
    kfhost::Framebuffer fb = kfhost::createFramebuffer(8, 4);
    ASSERT_TRUE(fb.valid());
    // Taken after the framebuffer is made, so the comparison covers the clear, the read-back, and
    // the making and release of a texture.
    const auto before = kfhost::captureGLState();
    kfhost::clearFramebuffer(fb, 1.0f, 0.5f, 0.0f, 1.0f);
    auto px = kfhost::readPixelsRGBA8(fb);
    kfhost::Texture t = kfhost::createTextureRGBA8(4, 4, nullptr);
    t.reset();
    const auto after = kfhost::captureGLState();
    EXPECT_EQ(before, after) << before.diff(after);
    EXPECT_EQ(px[0], 255);
    // Half of 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 255);
}

// Frames come out in the order they were queued, each the picture its framebuffer held when queued, even
// after the framebuffer was drawn over; the GL state is left as it was.
TEST_F(GLHelpers, PixelReadbackHandsFramesBackInOrder) {
    const uint32_t w = 37, h = 21;
    kfhost::Framebuffer fb = kfhost::createFramebuffer(w, h);
    kfhost::PixelReadback readback(w, h);
    ASSERT_TRUE(readback.valid());
    std::vector<uint8_t> rgba;
    EXPECT_FALSE(readback.take(rgba)) << "nothing queued";
    const kfhost::GLStateSnapshot before = kfhost::captureGLState();
    std::vector<std::vector<uint8_t>> drawn;
    for (int frame = 0; frame < 5; ++frame) {
        auto px = pattern(w, h);
        // The pattern is the same for every frame, so this one byte is what tells the frames
        // apart.
        px[0] = uint8_t(frame);
        kfhost::Texture tex = kfhost::createTextureRGBA8(w, h, px.data());
        blitTextureTo(tex, fb);
        drawn.push_back(px);
        ASSERT_TRUE(readback.queue(fb.fbo));
        // From frame 1 on both buffers are full here: a third queue is refused and the oldest
        // frame comes out. Frame 1 takes frame 0, and frame 4 takes frame 3, which leaves frame 4
        // for after the loop. At frame 0 only one is pending, so the index below never drops under
        // zero.
        if (readback.pending() == 2) {
            EXPECT_FALSE(readback.queue(fb.fbo)) << "both buffers pending";
            ASSERT_TRUE(readback.take(rgba));
            EXPECT_EQ(rgba, drawn[size_t(frame) - 1]) << "frame " << frame - 1;
        }
    }
    EXPECT_EQ(kfhost::captureGLState().diff(before), "");
    ASSERT_TRUE(readback.take(rgba));
    EXPECT_EQ(rgba, drawn.back());
    EXPECT_EQ(readback.pending(), 0u);
    EXPECT_EQ(kfhost::drainGLErrors(), 0u);
}

// Every step changes one piece of state, checks that the snapshot sees it, then puts it back.
// Later steps compare with the same base, so a change left standing would spoil them.
TEST_F(GLHelpers, StateSnapshotDetectsEachChange) {
    const auto base = kfhost::captureGLState();
    EXPECT_EQ(base, kfhost::captureGLState());
    EXPECT_EQ(base.diff(kfhost::captureGLState()), "");

    // Texture on unit 5, then back to unit 0: the binding is seen, the active unit is restored by capture.
    kfhost::Texture tex = kfhost::createTextureRGBA8(2, 2, nullptr);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, tex.name);
    glActiveTexture(GL_TEXTURE0);
    auto s = kfhost::captureGLState();
    EXPECT_NE(base, s);
    EXPECT_EQ(s.texture2D[5], int(tex.name));
    EXPECT_NE(base.diff(s).find("unit 5"), std::string::npos) << base.diff(s);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    // A texture binding belongs to its unit, so unit 5 must be active again to clear it.
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(base, kfhost::captureGLState());

    // The difference names the unit by its index, with the base's value first.
    glActiveTexture(GL_TEXTURE3);
    EXPECT_NE(base.diff(kfhost::captureGLState()).find("active texture unit: 0 -> 3"), std::string::npos);
    glActiveTexture(GL_TEXTURE0);

    kfhost::Framebuffer fb = kfhost::createFramebuffer(4, 4);
    // Binding the draw target alone proves that the snapshot keeps the read and draw framebuffers
    // apart.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fb.fbo);
    s = kfhost::captureGLState();
    EXPECT_EQ(s.drawFramebuffer, int(fb.fbo));
    EXPECT_EQ(s.readFramebuffer, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glViewport(1, 2, 3, 4);
    EXPECT_NE(base.diff(kfhost::captureGLState()).find("viewport"), std::string::npos);
    // The initial viewport depends on the context's surface, so it is put back from the snapshot
    // rather than from constants.
    glViewport(base.viewport[0], base.viewport[1], base.viewport[2], base.viewport[3]);

    glEnable(GL_BLEND);
    EXPECT_TRUE(kfhost::captureGLState().blend);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    EXPECT_TRUE(kfhost::captureGLState().cullFace);
    glDisable(GL_CULL_FACE);

    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    s = kfhost::captureGLState();
    EXPECT_EQ(s.vertexArray, int(vao));
    EXPECT_EQ(s.arrayBuffer, int(vbo));
    // The array buffer binding is not part of the vertex array object, so each has to be unbound
    // by itself.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);

    // The texture and framebuffer still exist here: the snapshot compares what is bound and set,
    // not which objects are alive.
    EXPECT_EQ(base, kfhost::captureGLState()) << base.diff(kfhost::captureGLState());
    EXPECT_EQ(kfhost::drainGLErrors(), 0u);
}

TEST(Png, WriteFlipsGLRowsAndReadsBack) {
    const uint32_t w = 6, h = 4;
    auto px = pattern(w, h);
    // mkstemp writes the unique name into this array, so it cannot be a pointer to a literal. Only
    // the name is wanted, so the descriptor is closed before the PNG is written there.
    char path[] = "/tmp/kfhost_png_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(kfhost::writePng(path, w, h, px, /*flipY=*/true));
    uint32_t rw = 0, rh = 0;
    std::vector<uint8_t> top;
    ASSERT_TRUE(kfhost::readPng(path, rw, rh, top, /*flipY=*/false));
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    // First row in the file is the last GL row.
    EXPECT_EQ(0, std::memcmp(top.data(), &px[size_t(h - 1) * w * 4], w * 4));
    std::vector<uint8_t> glOrder;
    // Flipping on writing and again on reading cancels out, which gives back the GL row order.
    ASSERT_TRUE(kfhost::readPng(path, rw, rh, glOrder, /*flipY=*/true));
    EXPECT_EQ(glOrder, px);
    std::remove(path);

    std::string err;
    // Failures come back as false, and the message names the path that could not be read.
    EXPECT_FALSE(kfhost::readPng("/nonexistent/x.png", rw, rh, top, false, &err));
    EXPECT_NE(err.find("/nonexistent/x.png"), std::string::npos);
    EXPECT_FALSE(kfhost::writePng("/nonexistent/dir/x.png", w, h, px, false));
}

} // namespace
