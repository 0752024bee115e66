#include "shaders/MainBuilds.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kf::MainBuilds;
using kf::PinSet;
using kf::SwitchState;

std::string Describe(const PinSet& pins) {
    std::string text;
    for (const kf::Pin& pin : pins)
        text += pin.uniform + "=" + std::to_string(pin.value) + " ";
    return text;
}

const MainBuilds kFilaroLike({{"Studio_3D"}, {"Inertia", /*splitByInertiaSource=*/true}, {"Volume_3D"}});

TEST(MainBuildsTest, EveryCombinationOfStatesHasABuildOfItsOwn) {
    EXPECT_EQ(kFilaroLike.Count(), 12u);
    std::set<std::string> distinct;
    for (const PinSet& pins : kFilaroLike.PinSets())
        distinct.insert(Describe(pins));
    EXPECT_EQ(distinct.size(), 12u);
    EXPECT_EQ(MainBuilds().Count(), 1u);
    EXPECT_TRUE(MainBuilds().PinSets().at(0).empty());
}

struct StatesCase {
    std::vector<SwitchState> states;
    std::string pins;
};

TEST(MainBuildsTest, AFrameGetsTheBuildThatPinsExactlyItsSwitchedOffParameters) {
    const StatesCase table[] = {
        {{SwitchState::Off, SwitchState::Off, SwitchState::Off},
         "Studio_3D=0.000000 Inertia=0.000000 Volume_3D=0.000000 "},
        {{SwitchState::On, SwitchState::On, SwitchState::On}, "fxInertiaPre=0.000000 "},
        {{SwitchState::Off, SwitchState::OnFromInertiaField, SwitchState::On},
         "Studio_3D=0.000000 fxInertiaPre=1.000000 "},
        // Only the inertia has a build per source; any other switch is just on.
        {{SwitchState::OnFromInertiaField, SwitchState::Off, SwitchState::OnFromInertiaField},
         "Inertia=0.000000 "},
    };
    const std::vector<PinSet> builds = kFilaroLike.PinSets();
    for (const StatesCase& c : table) {
        const size_t index = kFilaroLike.IndexOf(c.states);
        ASSERT_LT(index, builds.size());
        EXPECT_EQ(Describe(builds[index]), c.pins);
    }
}

TEST(MainBuildsTest, PinningTurnsOnlyTheExactDeclarationIntoAConstant) {
    const std::string text = "uniform float Studio_3D;\nuniform float Studio_3Dx;\nuniform float Mix;\n"
                             "void main() { x = Studio_3D; }\n";
    EXPECT_EQ(kf::PinUniforms(text, {{"Studio_3D", 0.0f}, {"Mix", 1.0f}, {"Absent", 2.0f}}),
              "const float Studio_3D = 0.0;\nuniform float Studio_3Dx;\nconst float Mix = 1.0;\n"
              "void main() { x = Studio_3D; }\n");
    EXPECT_EQ(kf::PinUniforms(text, {}), text);
}

} // namespace
