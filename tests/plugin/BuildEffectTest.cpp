// The parameter step of building an effect: what the framework adds around an effect's own controls.
#include "plugin/FXBase.h"

#include <gtest/gtest.h>

namespace {

using ffglqs::ParamRange;

// A minimal effect: registers the named parameters, then builds.
class ProbeEffect : public FXBase {
public:
    ProbeEffect(const std::vector<std::string>& ownParams, bool make3D, int autoMaterial, int scopeDefault,
                const std::string& source = "void main() { fragColor = vec4(0); }",
                const std::vector<std::string>& switches = {}) {
        // The effect's own controls and switches must be registered before BuildEffect, which
        // looks at them to decide what to add and appends its own parameters behind them.
        for (const auto& name : ownParams)
            AddParam(ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
        for (const auto& name : switches)
            AddSwitchParameter(name);
        BuildEffect(source, make3D, autoMaterial, scopeDefault);
    }

    std::vector<std::string> Names() const { return ParamNames(); }
    // The name must be registered, because the result of FindParam is used unchecked.
    float Default(const std::string& name) const { return FindParam(name)->GetDefault(); }
};

// The order matters: the tests compare whole name lists, and these come last, after the effect's
// own, the motion and the 3D parameters.
const std::vector<std::string> kAlways = {"Debris",  "Collide", "Ground",      "Material", "Edge_Smooth",
                                          "Inertia", "Scope",   "Mask_Source", "Luma_Key", "Render_Scale"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An effect with its own Motion_Sens handles motion itself, so none of the four framework
// parameters appears and the reveal is compiled out. Asking for 3D adds Studio_3D between the
// effect's own names and the common ones.
TEST(BuildEffectTest, OwnMotionSensKeepsTheFrameworkMotionParamsAway) {
    ProbeEffect effect({"Amount", "Motion_Sens"}, true, 0, 2);
    EXPECT_EQ(effect.Names(), Join({"Amount", "Motion_Sens", "Studio_3D"}, kAlways));
    EXPECT_FALSE(effect.Built().motionParamsAdded);
    EXPECT_FALSE(effect.Config().motionEnabled);
    EXPECT_NE(effect.MainFragmentCode().find("#define FX_MOTION_REVEAL 0"), std::string::npos);
}

// The decision rests on the exact name Motion_Sens. Owning just Motion_Decay does not stop the
// framework, so that name is then listed twice, and the lower-case motion_sens does not count as a
// match.
TEST(BuildEffectTest, WithoutMotionSensTheFrameworkAddsAllFourAndTheReveal) {
    for (const std::vector<std::string>& own :
         {std::vector<std::string>{}, {"Motion_Decay"}, {"motion_sens"}}) {
        ProbeEffect effect(own, false, 0, 2);
        EXPECT_EQ(effect.Names(),
                  Join(Join(own, {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"}), kAlways));
        EXPECT_TRUE(effect.Built().motionParamsAdded);
        EXPECT_TRUE(effect.Config().motionEnabled);
        EXPECT_NE(effect.MainFragmentCode().find("#define FX_MOTION_REVEAL 1"), std::string::npos);
    }
    // Built without own parameters, so the Motion_Decay found by name can only be the framework's
    // and not an effect's with the probe default of 0.5.
    ProbeEffect effect({}, false, 0, 2);
    EXPECT_FLOAT_EQ(effect.Default("Motion_Decay"), 0.92f);
}

struct ScopeCase {
    int scopeDefault;
    float scope;
    float maskSource;
};

// A default of 2 leaves both parameters at 0 and 1 sets both to 1. Other values, including 3 and
// -1, which are outside the known choices, behave like 0: Scope 1 and Mask_Source 0.
TEST(BuildEffectTest, ScopeDefaultPicksScopeAndMaskSource) {
    const ScopeCase cases[] = {{2, 0, 0}, {1, 1, 1}, {0, 1, 0}, {3, 1, 0}, {-1, 1, 0}};
    for (const auto& c : cases) {
        ProbeEffect effect({"Motion_Sens"}, false, 0, c.scopeDefault);
        EXPECT_EQ(effect.Default("Scope"), c.scope) << c.scopeDefault;
        EXPECT_EQ(effect.Default("Mask_Source"), c.maskSource) << c.scopeDefault;
    }
}

// Indices are clamped to 0 to 9, so 12 is stored as 9 and -3 as 0, while 6 is kept.
TEST(BuildEffectTest, AutoMaterialIsStoredWithinThePresets) {
    const std::pair<int, int> cases[] = {{12, 9}, {-3, 0}, {6, 6}};
    for (const auto& [given, stored] : cases)
        EXPECT_EQ(ProbeEffect({}, false, given, 2).Built().autoMaterial, stored) << given;
}

// Two underscores in one name catch a replacement that stops after the first. The framework's own
// parameters get the same treatment, while lookup still uses the name with underscores.
TEST(BuildEffectTest, DisplayNamesReplaceEveryUnderscore) {
    ProbeEffect effect({"A_B_C", "Motion_Sens"}, true, 0, 2);
    const ffglqs::Param* own = effect.FindParam("A_B_C");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetDisplayName(), "A B C");
    EXPECT_EQ(effect.FindParam("Render_Scale")->GetDisplayName(), "Render Scale");
}

TEST(BuildEffectTest, InertiaInTheSourceTurnsTheGenericInertiaOff) {
    EXPECT_TRUE(ProbeEffect({}, false, 0, 2).Built().genericInertia);
    // The word stands in a shader comment and still counts: the source is searched as text, not
    // parsed, so merely mentioning it in an effect turns the generic version off.
    EXPECT_FALSE(ProbeEffect({}, false, 0, 2, "// inertia\nvoid main() {}").Built().genericInertia);
}

struct SwitchCase {
    const char* what;
    std::vector<std::string> ownParams;
    bool make3D;
    std::string source;
    std::vector<std::string> switches;
    std::vector<std::string> expected;
};

// A switch comes from three places: the 3D flag brings Studio_3D, the framework's reveal brings
// Motion_Mode, and an effect can name its own. A name with no parameter behind it, such as Absent,
// is dropped. The list is compared in order, with Studio_3D ahead of the effect's own switch.
TEST(BuildEffectTest, TheMainProgramIsBuiltPerSwitchOfWhatItReads) {
    const std::string plain = "void main() { fragColor = vec4(0); }";
    const SwitchCase table[] = {
        {"Filaro's choices",
         {"Motion_Sens", "Volume_3D"},
         true,
         plain,
         {"Volume_3D"},
         {"Studio_3D", "Volume_3D"}},
        {"the reveal", {}, false, plain, {}, {"Motion_Mode"}},
        {"an undeclared switch", {"Motion_Sens"}, false, plain, {"Absent"}, {}},
    };
    for (const SwitchCase& c : table) {
        ProbeEffect effect(c.ownParams, c.make3D, 0, 2, c.source, c.switches);
        EXPECT_EQ(effect.Built().mainBuilds.Switches(), c.expected) << c.what;
    }
}

} // namespace
