// Whatever program the plug-in picks for a frame, the picture is the one recorded before the main
// program was specialised by its switches: every combination of studio relighting, volume
// relighting and inertia, several late frames of a moving clip.
#include "VariantClip.h"

#include <kfhost/GLContext.h>
#include <kfhost/Png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The look's clock follows host time, so every run draws the same frames.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

// Rounding in the driver may move a handful of pixels by more than one step.
constexpr int kStepTolerance = 1;
constexpr size_t kOutliersAllowed = 8;

struct Difference {
    size_t outliers = 0;
    int largest = 0;
};

Difference Compare(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    Difference difference;
    for (size_t pixel = 0; pixel + 3 < got.size(); pixel += 4) {
        int largest = 0;
        for (size_t c = 0; c < 4; ++c)
            largest = std::max(largest, std::abs(int(got[pixel + c]) - int(want[pixel + c])));
        difference.outliers += largest > kStepTolerance ? 1 : 0;
        difference.largest = std::max(difference.largest, largest);
    }
    return difference;
}

class VariantFrames : public ::testing::TestWithParam<kftest::Switches> {};

TEST_P(VariantFrames, MatchTheRecordedFrames) {
    ASSERT_TRUE(kDemoClock);
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();

    const std::string name = kftest::ReferenceName(GetParam());
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> want;
    std::string error;
    ASSERT_TRUE(
        kfhost::readPng(std::string(KF_VARIANT_REFERENCES) + "/" + name, width, height, want, true, &error))
        << error;

    const kftest::StackedFrames got = kftest::RenderVariantClip(library, GetParam(), error);
    ASSERT_FALSE(got.rgba.empty()) << error;
    ASSERT_EQ(got.width, width);
    ASSERT_EQ(got.height, height);
    const Difference difference = Compare(got.rgba, want);
    if (difference.outliers > kOutliersAllowed)
        kfhost::writePng("got_" + name, got.width, got.height, got.rgba, true);
    EXPECT_LE(difference.outliers, kOutliersAllowed) << name << ": largest difference " << difference.largest
                                                     << " steps; this run's frames are in got_" << name;
}

std::string TestName(const ::testing::TestParamInfo<kftest::Switches>& info) {
    const std::string name = kftest::ReferenceName(info.param);
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(EveryCombination, VariantFrames,
                         ::testing::ValuesIn(kftest::AllSwitchCombinations()), TestName);
INSTANTIATE_TEST_SUITE_P(LargeInertia, VariantFrames, ::testing::ValuesIn(kftest::LargeInertiaCombinations()),
                         TestName);

} // namespace
