// Whatever program the plug-in picks for a frame, the picture is the one recorded before the main
// program was specialised by its switches: every combination of studio relighting, volume
// relighting and inertia, several late frames of a moving clip.
#include "VariantClip.h"

#include <GLTest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The look's clock follows host time, so every run draws the same frames.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

// Rounding in the driver may move a handful of pixels by more than one step.
constexpr int kOutliersAllowed = 8;

class VariantFrames : public kftest::GLTest, public ::testing::WithParamInterface<kftest::Switches> {};

TEST_P(VariantFrames, MatchTheRecordedFrames) {
    ASSERT_TRUE(kDemoClock);
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    kftest::CheckStackedClip(library, kftest::VariantClip(GetParam()), kftest::SuiteRecords(),
                             kftest::ReferenceName(GetParam()), kOutliersAllowed);
    if (kftest::Recording())
        GTEST_SKIP() << "recorded, not compared";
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
