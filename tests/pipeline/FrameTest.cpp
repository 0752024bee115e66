// Whole frames through plugMain: the base picture, the render scale, the shared pool and bad input.
#include "../plugin/PluginFixture.h"
#include "SolidPicture.h"

#include <kfhost/GLCensus.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr uint32_t kWidth = 64, kHeight = 36;

class FrameTest : public PluginTest {
protected:
    kfhost::Texture SolidInput(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint32_t width = kWidth,
                               uint32_t height = kHeight) {
        const auto pixels = SolidPicture(width, height, r, g, b, a);
        return kfhost::createTextureRGBA8(width, height, pixels.data());
    }

    // Renders a few frames of a still input and returns the host framebuffer's pixels.
    std::vector<uint8_t> RenderStill(kfhost::HostInstance& instance, const kfhost::Texture& input,
                                     int frames = 3) {
        kfhost::Framebuffer target =
            kfhost::createFramebuffer(instance.viewport().width, instance.viewport().height);
        for (int i = 0; i < frames; ++i) {
            instance.setTime(i / 30.0);
            EXPECT_TRUE(instance.processFrame(input.asInput(), target.fbo));
        }
        return kfhost::readPixelsRGBA8(target);
    }
};

// The picture under the strands where nothing moves: desaturated towards its luma and dimmed.
std::array<float, 3> BasePicture(float r, float g, float b, float desat) {
    const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return {(r + (luma - r) * desat) * 0.85f, (g + (luma - g) * desat) * 0.85f,
            (b + (luma - b) * desat) * 0.85f};
}

void ExpectPixel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y,
                 std::array<float, 3> rgb, float alpha) {
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c] / 255.0f, rgb[c], 2.5f / 255) << "channel " << c << " at " << x << "," << y;
    EXPECT_NEAR(p[3] / 255.0f, alpha, 1.5f / 255) << "alpha at " << x << "," << y;
}

TEST_F(FrameTest, StillPictureShowsTheDimmedDesaturatedBase) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    kfhost::Texture input = SolidInput(200, 100, 50, 255);
    const auto pixels = RenderStill(*instance, input);
    const auto base = BasePicture(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 0.9f);
    for (auto [x, y] : {std::pair{32u, 18u}, {0u, 0u}, {63u, 35u}})
        ExpectPixel(pixels, kWidth, x, y, base, 1.0f);
}

TEST_F(FrameTest, HalfScaleIsUpscaledToTheWholeViewport) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->setParameter("Render_Scale", 3.0f)); // "50%"
    ASSERT_TRUE(instance->setParameter("Desat", 0.0f));
    kfhost::Texture input = SolidInput(40, 160, 220, 255);
    const auto pixels = RenderStill(*instance, input);
    const auto base = BasePicture(40 / 255.0f, 160 / 255.0f, 220 / 255.0f, 0.0f);
    for (auto [x, y] : {std::pair{32u, 18u}, {0u, 0u}, {63u, 35u}, {0u, 35u}})
        ExpectPixel(pixels, kWidth, x, y, base, 1.0f);
}

TEST_F(FrameTest, InstancesOfOneSizeShareOneScaledTarget) {
    kfhost::Texture input = SolidInput(128, 128, 128, 255);
    auto texturesAddedBy = [&](kfhost::HostInstance& instance) {
        const int before = kfhost::takeGLObjectCensus().textures;
        EXPECT_TRUE(instance.setParameter("Render_Scale", 3.0f));
        RenderStill(instance, input, 1);
        return kfhost::takeGLObjectCensus().textures - before;
    };
    auto first = Instantiate(), second = Instantiate(), other = Instantiate(80, 45);
    ASSERT_TRUE(first && second && other);
    const int firstAdded = texturesAddedBy(*first);
    const int secondAdded = texturesAddedBy(*second);
    EXPECT_EQ(firstAdded - secondAdded, 1) << "the second instance made its own scaled target";
    EXPECT_EQ(texturesAddedBy(*other), firstAdded) << "a new size needs its own scaled target";

    const int before = kfhost::takeGLObjectCensus().textures;
    ASSERT_TRUE(first->deinstantiate());
    EXPECT_EQ(before - kfhost::takeGLObjectCensus().textures, secondAdded) << "the shared target went with the first instance";
    ASSERT_TRUE(second->deinstantiate());
    EXPECT_EQ(before - kfhost::takeGLObjectCensus().textures, firstAdded + secondAdded);
}

TEST_F(FrameTest, UnusableInputsFailAndTheNextGoodFrameRenders) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    kfhost::Texture good = SolidInput(200, 100, 50, 255);
    kfhost::Framebuffer target = kfhost::createFramebuffer(kWidth, kHeight);
    const struct {
        const char* what;
        kfhost::InputTexture input;
    } bad[] = {
        {"hardware smaller than the picture", {good.name, kWidth, kHeight, kWidth / 2, kHeight}},
        {"not a texture", {9999, kWidth, kHeight, kWidth, kHeight}},
        {"zero-size picture", {good.name, 0, 0, kWidth, kHeight}},
    };
    for (const auto& b : bad)
        EXPECT_FALSE(instance->processFrame(b.input, target.fbo)) << b.what;
    EXPECT_TRUE(instance->processFrame(good.asInput(), target.fbo));
}

TEST_F(FrameTest, FieldsTooLargeToMakeFailTheFrameUntilTheViewportIsSane) {
    auto instance = Instantiate(1, 60000); // a field 480 x 28,800,000 cannot exist
    ASSERT_TRUE(instance);
    kfhost::Texture input = SolidInput(200, 100, 50, 255);
    kfhost::Framebuffer target = kfhost::createFramebuffer(kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, kWidth, kHeight);
    EXPECT_FALSE(instance->processFrame(input.asInput(), target.fbo, false));
    ASSERT_TRUE(instance->resize(kWidth, kHeight));
    EXPECT_TRUE(instance->processFrame(input.asInput(), target.fbo, false));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Centre of the picture's coverage, in uv across.
float CoverageCentreX(const std::vector<uint8_t>& pixels, uint32_t width) {
    double weighted = 0, total = 0;
    for (size_t i = 3; i < pixels.size(); i += 4) {
        const double x = (static_cast<double>((i / 4) % width) + 0.5) / width;
        weighted += x * pixels[i];
        total += pixels[i];
    }
    return total > 0 ? static_cast<float>(weighted / total) : 0.0f;
}

// Above 4 million pixels the main pass reads the displacement low-passed once per frame instead
// of taking nine taps per pixel. A keyed square swings right and stops; two instances see the same
// clip at 512 x 512 until the last frame, which one of them draws at 2048 x 2048 (the same aspect,
// so the fields are the same). With Mix 0 the picture is the input moved by the displacement, and
// both sizes must move it alike.
TEST_F(FrameTest, BigOutputsRideTheBodyLikeSmallOnes) {
    constexpr uint32_t kSide = 256;
    auto squareAt = [](uint32_t left) {
        std::vector<uint8_t> pixels = SolidPicture(kSide, kSide, 0, 0, 0, 0);
        for (uint32_t y = 104; y < 152; ++y)
            for (uint32_t x = left; x < left + 48; ++x)
                std::fill_n(&pixels[(y * kSide + x) * 4], 4, uint8_t{255});
        return pixels;
    };
    kfhost::Texture input = kfhost::createTextureRGBA8(kSide, kSide, nullptr);
    std::unique_ptr<kfhost::HostInstance> instances[] = {Instantiate(kSide, kSide),
                                                         Instantiate(kSide, kSide)};
    for (auto& instance : instances) {
        ASSERT_TRUE(instance);
        for (const auto& [name, value] :
             {std::pair{"Mix", 0.0f}, {"Inertia", 2.0f}, {"Scope", 1.0f}, {"Render_Scale", 1.0f}})
            ASSERT_TRUE(instance->setParameter(name, value));
    }
    kfhost::Framebuffer small = kfhost::createFramebuffer(kSide, kSide),
                        big = kfhost::createFramebuffer(2048, 2048);
    const int kLastFrame = 13;
    for (int frame = 0; frame <= kLastFrame; ++frame) {
        kfhost::updateTextureRGBA8(input, squareAt(40 + 8 * std::min(frame, 10)).data());
        for (auto& instance : instances)
            instance->setTime(frame / 60.0);
        EXPECT_TRUE(instances[0]->processFrame(input.asInput(), small.fbo));
        if (frame == kLastFrame) {
            ASSERT_TRUE(instances[1]->resize(2048, 2048));
            EXPECT_TRUE(instances[1]->processFrame(input.asInput(), big.fbo));
        } else {
            EXPECT_TRUE(instances[1]->processFrame(input.asInput(), small.fbo));
        }
    }
    const float still = (40 + 80 + 24) / 256.0f;
    const float smallShift = CoverageCentreX(kfhost::readPixelsRGBA8(small), kSide) - still;
    const float bigShift = CoverageCentreX(kfhost::readPixelsRGBA8(big), 2048) - still;
    EXPECT_GT(std::fabs(smallShift), 0.005f) << "the body's inertia moves the picture";
    EXPECT_NEAR(bigShift, smallShift, 0.1f * std::fabs(smallShift));
}

TEST_F(FrameTest, PaddedInputTexturesAreReadOnlyInTheirPicture) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    const auto pixels = SolidPicture(kWidth, kHeight, 200, 100, 50, 255);
    // Padding in bright green: any of it on screen means the used corner was ignored.
    kfhost::Texture padded = kfhost::createTextureRGBA8(kWidth, kHeight, pixels.data(), 128, 64, 0xFF00FF00u);
    const auto out = RenderStill(*instance, padded);
    const auto base = BasePicture(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 0.9f);
    for (auto [x, y] : {std::pair{63u, 35u}, {32u, 18u}, {0u, 35u}})
        ExpectPixel(out, kWidth, x, y, base, 1.0f);
}

} // namespace
