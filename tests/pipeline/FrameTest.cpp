// Whole frames through plugMain: the base picture, the render scale, the shared pool and bad input.
#include "../plugin/PluginFixture.h"
#include "SolidPicture.h"

#include <cmath>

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
        const int before = LiveTextures();
        EXPECT_TRUE(instance.setParameter("Render_Scale", 3.0f));
        RenderStill(instance, input, 1);
        return LiveTextures() - before;
    };
    auto first = Instantiate(), second = Instantiate(), other = Instantiate(80, 45);
    ASSERT_TRUE(first && second && other);
    const int firstAdded = texturesAddedBy(*first);
    const int secondAdded = texturesAddedBy(*second);
    EXPECT_EQ(firstAdded - secondAdded, 1) << "the second instance made its own scaled target";
    EXPECT_EQ(texturesAddedBy(*other), firstAdded) << "a new size needs its own scaled target";

    const int before = LiveTextures();
    ASSERT_TRUE(first->deinstantiate());
    EXPECT_EQ(before - LiveTextures(), secondAdded) << "the shared target went with the first instance";
    ASSERT_TRUE(second->deinstantiate());
    EXPECT_EQ(before - LiveTextures(), firstAdded + secondAdded);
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
