// With every material, a moving keyed figure draws the frames recorded before the debris layer
// binned its pieces by tile: the pieces' birth, flight, floor contact and fading all show in them.
#include "DebrisClip.h"

#include <GLTest.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The look's clock follows host time, so every run draws the same frames.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

// The same arithmetic gives the same bits; a faint contact shadow left out may move a channel that
// sits on a rounding edge by one step, and no pixel further.
constexpr int kOutliersAllowed = 0;

class DebrisFrames : public kftest::GLTest, public ::testing::WithParamInterface<kftest::DebrisMaterialOption> {};

TEST_P(DebrisFrames, MatchTheRecordedFrames) {
    ASSERT_TRUE(kDemoClock);
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    kftest::CheckStackedClip(library, kftest::DebrisClip(GetParam()), kftest::SuiteRecords(),
                             std::string(GetParam().name) + ".png", kOutliersAllowed);
    if (kftest::Recording())
        GTEST_SKIP() << "recorded, not compared";
}

INSTANTIATE_TEST_SUITE_P(EveryMaterial, DebrisFrames, ::testing::ValuesIn(kftest::AllDebrisMaterials()),
                         [](const ::testing::TestParamInfo<kftest::DebrisMaterialOption>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
