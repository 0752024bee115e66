// Field, render-size and clock rules of a frame.
#include "pipeline/FrameSizes.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The height is 480 × height / width, cut to a whole number and held between 16 and the largest
// int: 1080 x 1920 gives 853.33, so 853, and 4000 x 10 gives 1.2, so 16. An empty 0 x 0 gets the
// 480 of a square.
TEST(FrameSizesTest, FieldHeightFollowsTheAspectWithAFloor) {
    constexpr uint32_t kHuge = 0xFFFFFFFFu;
    constexpr int kLargestInt = std::numeric_limits<int>::max();
    const struct {
        uint32_t width, height;
        int fieldHeight;
    } cases[] = {
        {1920, 1080, 270},
        {1080, 1920, 853},
        {4000, 10, 16},
        {0, 0, 480},
        {64, 36, 270},
        // Declared sizes no context can have: held at the ends of int instead of overflowing.
        {1, kHuge, kLargestInt},
        {1, 4473925, kLargestInt}, // 4473925 × 480 is just above it
        {1, 4473924, 2147483520},
        {kHuge, 1, 16},
        {kHuge, kHuge, 480},
        {0, kHuge, kLargestInt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kf::FieldHeight(c.width, c.height), c.fieldHeight) << c.width << "x" << c.height;
}

// The scale applies to both sides, so Auto takes the square root of the pixel ratio to 3840 x
// 2160: 7680 x 4320 has four times the pixels, hence 0.5.
TEST(FrameSizesTest, RenderScaleAndSize) {
    const struct {
        int option, width, height;
        float scale;
        int renderWidth, renderHeight;
    } cases[] = {
        {0, 3840, 2160, 1.0f, 3840, 2160}, // Auto keeps 4K
        {0, 7680, 4320, 0.5f, 3840, 2160}, // and renders 8K at the pixel count of 4K
        {0, 4096, 2160, 1.0f, 4096, 2160}, // 0.968 is not below 0.92
        {1, 7680, 4320, 1.0f, 7680, 4320}, {2, 1920, 1080, 0.75f, 1440, 810},
        {3, 20, 20, 0.5f, 16, 16},         // never below 16
        {7, 1920, 1080, 1.0f, 1920, 1080}, // unknown index means Auto
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " at " << c.width << "x" << c.height);
        const float scale = kf::RenderScale(c.option, c.width, c.height);
        EXPECT_NEAR(scale, c.scale, 1e-6);
        const kf::Size size = kf::RenderSize(c.width, c.height, scale);
        EXPECT_EQ(size.width, c.renderWidth);
        EXPECT_EQ(size.height, c.renderHeight);
    }
}

// A last time of -1, a repeated time and a clock that ran backwards all give 1/60 s. Other
// differences are held between 1/240 and 1/15 s: 1 ms is raised, 1 s is cut, and 0.02 s passes
// unchanged.
TEST(FrameSizesTest, FrameStepFromHostTime) {
    const struct {
        double now, last;
        float step;
    } cases[] = {{1.0, -1.0, 1.0f / 60}, {1.0, 1.0, 1.0f / 60},    {1.0, 2.0, 1.0f / 60},
                 {2.0, 1.0, 1.0f / 15},  {1.001, 1.0, 1.0f / 240}, {1.02, 1.0, 0.02f}};
    for (const auto& c : cases)
        EXPECT_NEAR(kf::FrameStep(c.now, c.last), c.step, 1e-6) << c.now << " after " << c.last;
}

TEST(FrameSizesTest, MaskSmoothingRateIsFrameRateIndependent) {
    EXPECT_NEAR(kf::MaskBlendMinimum(0.8f, 1.0f / 60), 0.28f, 1e-5);
    EXPECT_NEAR(kf::MaskBlendMinimum(1.0f, 1.0f / 60), 0.1f, 1e-5);
    // A step twice as long keeps 0.9 × 0.9 = 0.81 of the old mask, so one frame at 30 per second
    // moves it as far as two at 60.
    EXPECT_NEAR(kf::MaskBlendMinimum(1.0f, 1.0f / 30), 1.0f - 0.81f, 1e-5);
    // Compared exactly, because smoothing this close to zero must switch off fully; 1 - 0.9 ×
    // 0.001 would leave 0.9991.
    EXPECT_EQ(kf::MaskBlendMinimum(0.001f, 1.0f / 60), 1.0f);
    EXPECT_EQ(kf::MaskBlendMinimum(0.0f, 1.0f / 60), 1.0f);
}

} // namespace
