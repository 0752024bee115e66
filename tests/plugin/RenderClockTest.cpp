// A render's clock through plugMain, with the switches the renderer sets: past 4096 s of host time
// the look runs on where the demo clock alone would wrap its time and cut to another picture.
#include "PluginFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

const bool kRendererClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0 && setenv("FX_RENDER_CLOCK", "1", 1) == 0;

constexpr uint32_t kWidth = 160, kHeight = 90;
constexpr uint32_t kRGBA32F = 0x8814;
constexpr double kFrame = 1.0 / 60.0;

// An opaque disc on a transparent ground whose grey flips every frame: the motion history stays
// full, so strands show all over the disc, and the studio tube runs along its outline.
std::vector<uint8_t> FlickeringDisc(int frame) {
    const uint8_t grey = frame % 2 ? 200 : 90;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const float dx = (x + 0.5f - kWidth / 2.0f) / kHeight, dy = (y + 0.5f) / kHeight - 0.5f;
            if (dx * dx + dy * dy < 0.35f * 0.35f) {
                uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
                p[0] = p[1] = p[2] = grey;
                p[3] = 255;
            }
        }
    return pixels;
}

double MeanDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / double(std::max<size_t>(a.size(), 1));
}

TEST_F(PluginTest, PastTheDemoClocksWrapTheLookMovesOnAsInAnyOtherFrame) {
    ASSERT_TRUE(kRendererClock);
    auto instance = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(instance);
    for (const auto& [name, value] : {std::pair{"Studio_3D", 1.0f}, {"Scope", 1.0f}, {"Mask_Source", 0.0f}})
        ASSERT_TRUE(instance->setParameter(name, value)) << name;
    kfhost::Texture input = kfhost::createTextureRGBA8(kWidth, kHeight, nullptr);
    kfhost::Framebuffer output = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);

    // Frames at 60 Hz from 20 frames before the wrap to 8 after it; frame 20 is at 4096 s.
    constexpr int kWrapFrame = 20, kFrames = 28;
    std::vector<std::vector<float>> pictures;
    for (int frame = 0; frame < kFrames; ++frame) {
        kfhost::updateTextureRGBA8(input, FlickeringDisc(frame).data());
        ASSERT_TRUE(instance->setTime(4096.0 + (frame - kWrapFrame) * kFrame));
        ASSERT_TRUE(instance->processFrame(input.asInput(), output.fbo));
        pictures.push_back(kfhost::readPixelsRGBA32F(output));
    }
    // Pictures two frames apart show the same input; what differs between them is the look's motion.
    double ordinary = 0, acrossTheWrap = 0;
    for (int frame = 6; frame + 2 < kFrames; ++frame) {
        const double change = MeanDifference(pictures[frame], pictures[frame + 2]);
        const bool across = frame < kWrapFrame && frame + 2 >= kWrapFrame;
        (across ? acrossTheWrap : ordinary) = std::max(across ? acrossTheWrap : ordinary, change);
    }
    EXPECT_GT(ordinary, 0.0) << "the strands move";
    EXPECT_LE(acrossTheWrap, ordinary);
}

} // namespace
