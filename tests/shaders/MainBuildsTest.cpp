/*
 * Checks how kf::MainBuilds lists one set of pinned uniforms per on/off combination, which of them
 * it picks for a frame's values, and how kf::PinUniforms writes pins into shader text. Describe
 * turns a set into text so that sets can be compared and counted.
 */
#include "shaders/MainBuilds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using kf::MainBuilds;
using kf::PinSet;

// std::to_string writes six decimals, so a pin at zero reads "Studio_3D=0.000000 " with the blank
// at the end; the table below relies on this form.
std::string Describe(const PinSet& pins) {
    std::string text;
    for (const kf::Pin& pin : pins)
        text += pin.uniform + "=" + std::to_string(pin.value) + " ";
    return text;
}

const MainBuilds kFilaroLike({"Studio_3D", "Volume_3D"});

TEST(MainBuildsTest, EveryOnOffCombinationHasABuildOfItsOwn) {
    EXPECT_EQ(kFilaroLike.Count(), 4u);
    std::set<std::string> distinct;
    for (const PinSet& pins : kFilaroLike.PinSets())
        distinct.insert(Describe(pins));
    // The set drops duplicates, so two features giving 4 entries means all 2 x 2 builds differ.
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(MainBuilds().Count(), 1u);
    EXPECT_TRUE(MainBuilds().PinSets().at(0).empty());
}

struct ValuesCase {
    std::map<std::string, float> values;
    std::string pins;
};

TEST(MainBuildsTest, AFrameGetsTheBuildThatPinsExactlyItsParametersAtZero) {
    const ValuesCase table[] = {
        {{{"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}}, "Studio_3D=0.000000 Volume_3D=0.000000 "},
        {{{"Studio_3D", 1.0f}, {"Volume_3D", 0.0f}}, "Volume_3D=0.000000 "},
        // Below a feature's own threshold the build with the branch still draws the right picture.
        {{{"Studio_3D", 0.0005f}, {"Volume_3D", -0.0f}}, "Volume_3D=0.000000 "},
        {{{"Studio_3D", 0.8f}, {"Volume_3D", 0.7f}}, ""},
    };
    const std::vector<PinSet> builds = kFilaroLike.PinSets();
    for (const ValuesCase& c : table) {
        // The index is a position in PinSets(), so both must keep the same order. Only exact zero
        // pins: 0.0005 does not, -0.0 does.
        const size_t index = kFilaroLike.IndexFor([&](const std::string& name) { return c.values.at(name); });
        ASSERT_LT(index, builds.size());
        EXPECT_EQ(Describe(builds[index]), c.pins);
    }
}

TEST(MainBuildsTest, PinningTurnsOnlyTheExactDeclarationIntoAConstant) {
    const std::string text = "uniform float Studio_3D;\nuniform float Studio_3Dx;\nuniform float Mix;\n"
                             "void main() { x = Studio_3D; }\n";
    // Absent has no declaration and changes nothing; Studio_3Dx survives because the whole name
    // must match.
    EXPECT_EQ(kf::PinUniforms(text, {{"Studio_3D", 0.0f}, {"Mix", 1.0f}, {"Absent", 2.0f}}),
              "const float Studio_3D = 0.0;\nuniform float Studio_3Dx;\nconst float Mix = 1.0;\n"
              "void main() { x = Studio_3D; }\n");
    EXPECT_EQ(kf::PinUniforms(text, {}), text);
}

} // namespace
