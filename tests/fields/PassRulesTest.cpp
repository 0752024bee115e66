// Size, decay and slot rules of the motion and memory passes, as plain arithmetic.
#include "pipeline/PassRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SizeCase {
    int inWidth, inHeight;
    int outWidth, outHeight;
};

TEST(PassRules, PreSizeKeeps720LinesOnLargeOutputsAndFullSizeOnSmallOnes) {
    // Half scale, a budget of 1036800 pixels and no fixed size. Half of 1920x1080 would have 540
    // lines, so 720 are kept. Half of 3840x2160 is 1920x1080, twice the budget, so each side
    // shrinks by the square root of 2 and is rounded down to 1357x763.
    const kf::PreSettings defaults{0.5f, 1036800.0, {0, 0}};
    const SizeCase cases[] = {
        {1920, 1080, 1280, 720}, {1280, 720, 1280, 720},  {640, 360, 640, 360},
        {1080, 1920, 540, 960},  {3840, 2160, 1357, 763}, // the pixel budget
    };
    for (const SizeCase& c : cases) {
        const kf::Size size = kf::PreSize({c.inWidth, c.inHeight}, defaults);
        EXPECT_EQ(size.width, c.outWidth) << c.inWidth << "x" << c.inHeight;
        EXPECT_EQ(size.height, c.outHeight) << c.inWidth << "x" << c.inHeight;
    }
}

TEST(PassRules, FixedPreSizeReplacesTheComputedOne) {
    // With a fixed size of 0 by 0 the same viewport would give 1357x763; a set size bypasses scale
    // and budget.
    const kf::Size size = kf::PreSize({3840, 2160}, {0.5f, 1036800.0, {64, 32}});
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 32);
}

TEST(PassRules, EchoAndStateSizesFollowTheViewportWithinTheBudget) {
    struct Case {
        int width, height;
        float scale;
        int outWidth, outHeight;
    };
    // Half of 7680x4320 is 3840x2160, which the budget brings down to 1920x1080. Half of 10x6
    // would be 5x3, and each side is raised to the minimum of 8.
    const Case cases[] = {
        {1920, 1080, 0.5f, 960, 540},
        {7680, 4320, 0.5f, 1920, 1080},
        {3840, 2160, 1.0f, 1920, 1080},
        {10, 6, 0.5f, 8, 8},
    };
    for (const Case& c : cases) {
        const kf::Size size = kf::ScaledToBudget(c.width, c.height, c.scale);
        EXPECT_EQ(size.width, c.outWidth) << c.width << "x" << c.height << " at " << c.scale;
        EXPECT_EQ(size.height, c.outHeight) << c.width << "x" << c.height << " at " << c.scale;
    }
}

TEST(PassRules, EchoSlotsRunNewestFirstAndRepeatTheOldest) {
    // Three captures into slots 0, 1, 2 leave the write index back at 0.
    EXPECT_EQ(kf::EchoSlot(0, 0, 3), 2);
    // The arguments are the write index, the sampler and the echo count. The newest echo sits just
    // before the write index, wrapping from 0 to 2, and each further sampler goes one slot back.
    // Sampler 3 stays on the oldest slot and doesn't wrap round to the newest.
    EXPECT_EQ(kf::EchoSlot(0, 1, 3), 1);
    EXPECT_EQ(kf::EchoSlot(0, 2, 3), 0);
    EXPECT_EQ(kf::EchoSlot(0, 3, 3), 0);
    for (int sampler = 0; sampler < 4; ++sampler)
        EXPECT_EQ(kf::EchoSlot(0, sampler, 1), 0) << "one echo fills every sampler";
}

TEST(PassRules, TrailDecayIsThePerSixtiethFactorAndStaysBelowOne) {
    EXPECT_NEAR(kf::TrailDecay(0.92f, 1.0f / 60.0f), 0.92f, 1e-6f);
    // A thirtieth of a second is two sixtieths, so the factor applies twice: 0.92 * 0.92 = 0.8464.
    // This keeps a trail's length the same at any frame rate.
    EXPECT_NEAR(kf::TrailDecay(0.92f, 1.0f / 30.0f), 0.92f * 0.92f, 1e-6f);
    EXPECT_NEAR(kf::TrailDecay(1.5f, 1.0f / 60.0f), 0.999f, 1e-6f);
    EXPECT_EQ(kf::TrailDecay(-0.3f, 1.0f / 60.0f), 0.0f);
}

TEST(PassRules, CaptureIntervalComesFromDelayWhenTheEffectHasIt) {
    // A pointer stands for an effect that has "Delay", null for one without it, which gets the
    // fallback of 0.1. A delay of zero is raised to 0.02 s.
    const float zero = 0.0f, half = 0.5f;
    EXPECT_FLOAT_EQ(kf::CaptureInterval(&zero, 0.1f), 0.02f);
    EXPECT_FLOAT_EQ(kf::CaptureInterval(&half, 0.1f), 0.5f);
    EXPECT_FLOAT_EQ(kf::CaptureInterval(nullptr, 0.1f), 0.1f);
}

TEST(PassRules, StabilisedCopyIsCappedAtTheRenderSizeOnlyWhenScaling) {
    const kf::Size scaled = kf::StabilisedSize({3840, 2160}, 0.5f, {1920, 1080});
    EXPECT_EQ(scaled.width, 1920);
    EXPECT_EQ(scaled.height, 1080);
    // At scale 1 the copy keeps the full 128x64, although the render size is only 100x50.
    const kf::Size padded = kf::StabilisedSize({128, 64}, 1.0f, {100, 50});
    EXPECT_EQ(padded.width, 128);
    EXPECT_EQ(padded.height, 64);
}

} // namespace
