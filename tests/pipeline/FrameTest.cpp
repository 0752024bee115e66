// Whole frames through plugMain: the base picture, the render scale, the shared pool and bad input.
#include "../plugin/PluginFixture.h"
#include "SolidPicture.h"

#include <kfhost/GLCensus.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The effect's clock follows the host's time, so instances given the same frames draw the same strands.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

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

// A grey ramp, lighter to the right and to the top, with a lighter square crossing it left to right: the
// picture under the strands stays grey, so any colour in the output is a strand.
std::vector<uint8_t> RampWithSquare(uint32_t width, uint32_t height, int frame) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    const uint32_t side = height / 3, left = width / 8 + uint32_t(frame) * width / 40, bottom = height / 3;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const bool inside = x >= left && x < left + side && y >= bottom && y < bottom + side;
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = p[1] = p[2] = inside ? 235 : uint8_t(30 + 140 * x / width + 40 * y / height);
            p[3] = 255;
        }
    return pixels;
}

constexpr float kFullScale = 1.0f, kHalfScale = 3.0f;

// The last of a dozen frames of the ramp at the given render scale.
std::vector<uint8_t> DrawRamp(const kfhost::PluginLibrary& library, uint32_t width, uint32_t height,
                              float renderScale) {
    kfhost::HostInstance instance(library);
    EXPECT_TRUE(instance.instantiate(width, height));
    EXPECT_TRUE(instance.setParameter("Render_Scale", renderScale));
    kfhost::Texture input = kfhost::createTextureRGBA8(width, height, nullptr);
    kfhost::Framebuffer target = kfhost::createFramebuffer(width, height);
    for (int frame = 0; frame < 12; ++frame) {
        kfhost::updateTextureRGBA8(input, RampWithSquare(width, height, frame).data());
        EXPECT_TRUE(instance.setTime(1.0 + frame / 30.0));
        EXPECT_TRUE(instance.processFrame(input.asInput(), target.fbo));
    }
    return kfhost::readPixelsRGBA8(target);
}

bool IsStrand(const std::vector<uint8_t>& pixels, size_t pixel) {
    const uint8_t* p = &pixels[pixel * 4];
    // Well above the colour an upscale's softening spreads beside a strand.
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
}

// Strand pixels, one byte each (1 on a strand), and the length of each pixel's run of them along rows
// (step 1) or columns (step width).
std::vector<int> RunLengths(const std::vector<uint8_t>& strand, uint32_t lines, uint32_t along, size_t lineStep,
                            size_t step) {
    std::vector<int> runs(strand.size(), 0);
    for (uint32_t line = 0; line < lines; ++line)
        for (uint32_t i = 0; i < along;) {
            uint32_t end = i;
            while (end < along && strand[line * lineStep + end * step])
                ++end;
            for (uint32_t j = i; j < end; ++j)
                runs[line * lineStep + j * step] = int(end - i);
            i = end == i ? i + 1 : end;
        }
    return runs;
}

// The mean, over strand pixels, of the shorter of the two runs through each: for a strand at any angle that
// lies between its width and 1.4 times it.
double StrandWidth(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
    std::vector<uint8_t> strand(size_t(width) * height);
    for (size_t pixel = 0; pixel < strand.size(); ++pixel)
        strand[pixel] = IsStrand(pixels, pixel) ? 1 : 0;
    const std::vector<int> alongRows = RunLengths(strand, height, width, width, 1);
    const std::vector<int> alongColumns = RunLengths(strand, width, height, 1, width);
    double sum = 0.0;
    size_t count = 0;
    for (size_t pixel = 0; pixel < strand.size(); ++pixel)
        if (strand[pixel]) {
            sum += std::min(alongRows[pixel], alongColumns[pixel]);
            ++count;
        }
    return count ? sum / double(count) : 0.0;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

// Drawn at half size and upscaled, the picture lies where the full-size one does, the same way up, and
// its strands keep their width in pixels: a flipped, shifted or wrong-region upscale moves the ramp and
// the square far beyond the softening. (Below about 300 pixels across, half size draws into fewer pixels
// than a hairline strand needs, and the upscale widens it.)
TEST_F(FrameTest, HalfScaleUpscalesInPlaceAndStrandsKeepTheirWidth) {
    ASSERT_TRUE(kDemoClock);
    for (auto [width, height] : {std::pair{320u, 180u}, {640u, 360u}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const std::vector<uint8_t> full = DrawRamp(library, width, height, kFullScale);
        const std::vector<uint8_t> half = DrawRamp(library, width, height, kHalfScale);
        const double fullWidth = StrandWidth(full, width, height), halfWidth = StrandWidth(half, width, height);
        std::printf("%u x %u: mean difference %.2f/255, strand width %.2f px at full size, %.2f at half\n", width,
                    height, MeanDifference(full, half), fullWidth, halfWidth);
        EXPECT_LT(MeanDifference(full, half), 6.0);
        EXPECT_GT(fullWidth, 1.0) << "no strands drawn";
        EXPECT_NEAR(halfWidth / fullWidth, 1.0, 0.25);
    }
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
