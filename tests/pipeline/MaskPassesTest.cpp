// The mask-field passes run on a real driver: coverage, luma, blurs and smoothing, read back.
#include "gl/ScreenQuad.h"
#include "pipeline/MaskPasses.h"

#include "SolidPicture.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kFieldHeight = 16;

class MaskPassesTest : public ::testing::Test {
protected:
    // The context comes first because everything after it makes GL objects. A failed assertion
    // ends this method at once, so no test body runs with a half-made set of programs or targets.
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(passes.MaskProgram().Compile());
        ASSERT_TRUE(passes.BlurProgram().Compile());
        ASSERT_TRUE(passes.SmoothProgram().Compile());
        ASSERT_EQ(fields.Setup(kf::kFieldWidth, kFieldHeight, false, false),
                  kf::FieldTargets::Outcome::Recreated);
        frame.fieldTexel[0] = 1.0f / kf::kFieldWidth;
        frame.fieldTexel[1] = 1.0f / kFieldHeight;
    }

    // The GL objects are released here, while the context member is still alive; it is destroyed
    // later, with the fixture itself.
    void TearDown() override {
        fields.Release();
        for (kf::PassProgram* p : {&passes.MaskProgram(), &passes.BlurProgram(), &passes.SmoothProgram()})
            p->Release();
        quad.Release();
    }

    // Runs the passes over a picture of one colour (RGBA8, premultiplied) and returns the mask field.
    std::vector<float> RunOver(uint8_t r, uint8_t g, uint8_t b, uint8_t a, int width = 96, int height = 54) {
        return RunOver(SolidPicture(width, height, r, g, b, a), width, height);
    }

    // Each call is one frame: the fields stay in the fixture, so the mask published by one call is
    // the history that the next one smooths against. Tests rely on this by calling it several
    // times in a row.
    std::vector<float> RunOver(const std::vector<uint8_t>& pixels, int width, int height) {
        kfhost::Texture input = kfhost::createTextureRGBA8(width, height, pixels.data());
        frame.input = input.name;
        passes.Run(fields, frame, quad);
        return kfhost::readPixelsRGBA32F(fields.mask.Latest().framebuffer, kf::kFieldWidth, kFieldHeight);
    }

    // Points at the four floats of one texel, inside the given vector. With a temporary field the
    // value must be read in the same expression, as the smoothing tests do, since the pointer
    // dangles afterwards.
    static const float* At(const std::vector<float>& field, int x, int y) {
        return &field[(static_cast<size_t>(y) * kf::kFieldWidth + x) * 4];
    }

    kfhost::GLContext context;
    kf::gl::ScreenQuad quad;
    kf::MaskPasses passes;
    kf::FieldTargets fields;
    kf::FrameState frame;
};

// The input is one flat colour, so blurring cannot change it away from the edges, and the one mask
// value is expected in the sharp, small-blur and large-blur channels alike. The luma in the fourth
// channel is separate: a picture below the key has mask 0 but keeps its luma.
struct MaskCase {
    const char* what;
    float maskMode;
    uint8_t r, g, b, a;
    float mask, weightedLuma;
};

TEST_F(MaskPassesTest, CoverageAndLumaPerModeAndSource) {
    const uint8_t lumaLow = 20, lumaHigh = 41; // straight grey of luma 0.078 and 0.161
    const MaskCase cases[] = {
        {"whole picture, transparent input", 2.0f, 0, 0, 0, 0, 1.0f, 0.0f},
        {"whole picture keeps the luma", 2.0f, 255, 255, 255, 255, 1.0f, 1.0f},
        {"alpha, opaque", 0.0f, 51, 51, 51, 255, 1.0f, 0.2f},
        {"alpha, transparent", 0.0f, 0, 0, 0, 0, 0.0f, 0.0f},
        {"luma key below the threshold", 1.0f, lumaLow, lumaLow, lumaLow, 255, 0.0f, lumaLow / 255.0f},
        {"luma key above the threshold", 1.0f, lumaHigh, lumaHigh, lumaHigh, 255, 1.0f, lumaHigh / 255.0f},
        {"luma key, transparent whatever its colour", 1.0f, 0, 0, 0, 0, 0.0f, 0.0f},
    };
    // Lies about 0.04 from both test greys, 0.078 and 0.161, which must come out as a full 0 and a
    // full 1.
    frame.lumaKey = 0.12f;
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        frame.maskMode = c.maskMode;
        // Restarts the warm-up, so that the mask of the previous case is not blended into this
        // one.
        fields.maskWarmUp.Reset();
        const auto field = RunOver(c.r, c.g, c.b, c.a);
        const float* centre = At(field, 240, 8);
        EXPECT_NEAR(centre[0], c.mask, 2e-3);
        EXPECT_NEAR(centre[1], c.mask, 2e-3);
        EXPECT_NEAR(centre[2], c.mask, 2e-3);
        EXPECT_NEAR(centre[3], c.weightedLuma, 3e-3);
    }
}

TEST_F(MaskPassesTest, SingleTexelSpreadsThroughTheSmallAndLargeBlurs) {
    // An input twice the field size puts the four mask taps on pixel centres: one 2x2 block, one texel.
    const int width = 2 * kf::kFieldWidth, height = 2 * kFieldHeight;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    // Halving these coordinates gives field texel 240, 8, the one read back below. Only alpha is
    // set, which is all that mask mode 0 needs.
    for (int y : {16, 17})
        for (int x : {480, 481})
            pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] = 255;
    frame.maskMode = 0.0f;
    const auto field = RunOver(pixels, width, height);
    // The small blur has nine taps per axis with weights exp(-i² / 8), which add up to about 4.90.
    // A lone texel keeps 1 / 4.90 of itself in each direction, so about 0.042 after both.
    double weights = 0;
    for (int i = -4; i <= 4; ++i)
        weights += std::exp(-i * i / 8.0);
    const float* texel = At(field, 240, 8);
    EXPECT_NEAR(texel[0], 1.0f, 2e-3);
    EXPECT_NEAR(texel[1], 1.0 / (weights * weights), 2e-3);
    EXPECT_GT(texel[2], 0.0f);
    // The large blur spreads the same texel wider, so its peak must be lower, though not zero.
    EXPECT_LT(texel[2], texel[1]);
    // Forty texels away, the unblurred channel must be untouched.
    EXPECT_NEAR(At(field, 200, 8)[0], 0.0f, 1e-3);
}

TEST_F(MaskPassesTest, SmoothingTakesBigStepsAtOnceAndSmallOnesAtTheMinimumRate) {
    frame.maskMode = 0.0f;
    frame.amin = 0.1f; // Edge_Smooth 1 at 60 frames per second
    RunOver(0, 0, 0, 128);
    RunOver(0, 0, 0, 128); // the two warm-up frames publish the unsmoothed mask
    // A third frame of the same picture is past the warm-up but has nothing to smooth, so it gives
    // a settled starting value of about 0.502.
    const float before = At(RunOver(0, 0, 0, 128), 240, 8)[0];
    const float smallStep = At(RunOver(0, 0, 0, 140), 240, 8)[0];
    // The input rises by 12 / 255 = 0.047 and a tenth of that, 0.0047, gets through. Following at
    // once would miss by far more than the tolerance.
    EXPECT_NEAR(smallStep, before + 0.1f * (140 - 128) / 255.0f, 2e-3);
    // From about 0.507 to 1 is a large change, which must skip the slow rate and arrive within one
    // frame.
    const float bigStep = At(RunOver(0, 0, 0, 255), 240, 8)[0];
    EXPECT_NEAR(bigStep, 1.0f, 2e-3);
}

TEST_F(MaskPassesTest, WithoutSmoothingTheMaskFollowsAtOnce) {
    frame.maskMode = 0.0f;
    frame.amin = 1.0f; // Edge_Smooth 0
    // Three frames use up the two of the warm-up, so the next one really goes through the
    // smoothing.
    for (int i = 0; i < 3; ++i)
        RunOver(0, 0, 0, 128);
    EXPECT_NEAR(At(RunOver(0, 0, 0, 140), 240, 8)[0], 140 / 255.0f, 2e-3);
}

} // namespace
