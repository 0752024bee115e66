// With every material, a moving keyed figure draws the frames recorded before the debris layer
// binned its pieces by tile: the pieces' birth, flight, floor contact and fading all show in them.
#include "DebrisClip.h"

#include <kfhost/GLContext.h>
#include <kfhost/Png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The look's clock follows host time, so every run draws the same frames.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

// The same arithmetic gives the same bits; a faint contact shadow left out may move a channel that
// sits on a rounding edge by one step.
constexpr int kStepTolerance = 1;

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

class DebrisFrames : public ::testing::TestWithParam<kftest::DebrisMaterialOption> {};

TEST_P(DebrisFrames, MatchTheRecordedFrames) {
    ASSERT_TRUE(kDemoClock);
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();

    const std::string name = std::string(GetParam().name) + ".png";
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> want;
    std::string error;
    ASSERT_TRUE(
        kfhost::readPng(std::string(KF_DEBRIS_REFERENCES) + "/" + name, width, height, want, true, &error))
        << error;

    const kftest::StackedFrames got = kftest::RenderDebrisClip(library, GetParam(), error);
    ASSERT_FALSE(got.rgba.empty()) << error;
    ASSERT_EQ(got.width, width);
    ASSERT_EQ(got.height, height);
    const int largest = LargestDifference(got.rgba, want);
    if (largest > kStepTolerance)
        kfhost::writePng("got_debris_" + name, got.width, got.height, got.rgba, true);
    EXPECT_LE(largest, kStepTolerance) << name << ": this run's frames are in got_debris_" << name;
}

INSTANTIATE_TEST_SUITE_P(EveryMaterial, DebrisFrames, ::testing::ValuesIn(kftest::AllDebrisMaterials()),
                         [](const ::testing::TestParamInfo<kftest::DebrisMaterialOption>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
