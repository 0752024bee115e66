/*
 * Compares the shader text made by kf::RewriteBuiltins, kf::UsesGenericInertia and
 * kf::ComposeEffect with expected strings. Two tables of cases drive the first two functions. The
 * other tests go through Compose, which passes short marker comments in place of library blocks,
 * so the order of the pieces shows in the result. One test compares a whole main program; the rest
 * look for fragments, so a change of layout should show up in that one first.
 */
#include "shaders/Composer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The name becomes the suffix of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
struct RewriteCase {
    const char* name;
    const char* text;
    const char* expected;
};

// GoogleTest picks this up by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const RewriteCase& c) {
    return out << '"' << c.text << '"';
}

class RewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, RoutesOnlyRealCallsToGuardedVersions) {
    EXPECT_EQ(kf::RewriteBuiltins(GetParam().text), GetParam().expected);
}

// A name is routed only when an opening parenthesis follows it, with nothing but blanks or tabs
// between, and when no letter, digit, underscore or dot stands before it. The first case has no
// character before the name to look at; two others run out of text before a parenthesis turns up
// and must come back unchanged. Comments are not skipped.
INSTANTIATE_TEST_SUITE_P(
    Builtins, RewriteTest,
    ::testing::Values(RewriteCase{"very_first_character", "pow(a, b)", "fxPow(a, b)"},
                      RewriteCase{"blanks_and_tabs_kept", "x = pow \t(a, b);", "x = fxPow \t(a, b);"},
                      RewriteCase{"line_break_stops_it", "x = pow\n(a, b);", "x = pow\n(a, b);"},
                      RewriteCase{"only_whole_names", "v.pow(a); my_pow(a); Xpow(a); 2pow(a);",
                                  "v.pow(a); my_pow(a); Xpow(a); 2pow(a);"},
                      RewriteCase{"case_sensitive", "Pow(a)", "Pow(a)"},
                      RewriteCase{"log2_and_log", "log2(x) + log(x)", "fxLog2(x) + fxLog(x)"},
                      RewriteCase{"sqrt_but_not_inversesqrt", "inversesqrt(x) + sqrt(x)",
                                  "inversesqrt(x) + fxSqrt(x)"},
                      RewriteCase{"comments_too", "// smoothstep(0,1,x)", "// fxSmoothstep(0,1,x)"},
                      RewriteCase{"normalize_and_atan", "normalize(v) atan(y, x)", "fxNormalize(v) fxAtan(y, x)"},
                      RewriteCase{"name_at_the_very_end", "float pow", "float pow"},
                      RewriteCase{"end_reached_while_skipping", "pow  ", "pow  "},
                      RewriteCase{"longer_name_before_a_call", "powder(x) pow(x)", "powder(x) fxPow(x)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the first marker ends in a line break. The breaks after the common block and after the
// effect in the expected text therefore come from composing, not from here.
const kf::ShaderBlocks kBlocks{"/*safe*/\n", "/*common*/", "/*wrapper*/"};

kf::ComposedEffect Compose(const std::string& source, bool make3D = false, bool motion = false,
                           bool pre = false, bool state = false) {
    // The flags are filled in by position, so swapping two of them, here or in ComposeRequest,
    // still compiles and quietly tests the wrong switch.
    kf::ComposeRequest request{source, make3D, motion, pre, state};
    return kf::ComposeEffect(request, kBlocks);
}

TEST(ComposerTest, MainProgramIsDefinesSafeMathThenRewrittenLibraryEffectAndWrapper) {
    const auto composed = Compose("void main() { fragColor = texture(inputTexture, i_uv); }", true, false);
    // The effect's i_uv has become fxUV and its main fxMainKerv, while texture( stays as it is.
    // The fxUV declarations come ahead of every block, so each block can use them.
    EXPECT_EQ(composed.mainCode,
              "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 1\n#define FX_MOTION_REVEAL 0\n"
              "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
              "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n"
              "/*safe*/\n/*common*/\n"
              "void fxMainKerv() { fragColor = texture(inputTexture, fxUV); }\n/*wrapper*/");
    EXPECT_TRUE(composed.preCode.empty());
    EXPECT_TRUE(composed.stateCode.empty());
}

TEST(ComposerTest, OnlyTheFirstExactEntryPointIsRenamed) {
    const auto first = Compose("void main() {} void main() {}").mainCode;
    // The second entry point keeps its name: the renaming stops after one match.
    EXPECT_NE(first.find("void fxMainKerv() {} void main() {}"), std::string::npos);
    const auto spaced = Compose("void  main() {}").mainCode;
    // Two blanks miss the exact text "void main()", so nothing is renamed.
    EXPECT_NE(spaced.find("void  main() {}"), std::string::npos);
    EXPECT_EQ(spaced.find("fxMainKerv"), std::string::npos);
}

TEST(ComposerTest, InputCoordinateIsReplacedAsPlainSubstring) {
    const auto code = Compose("vec2 i_uvx = i_uv; // i_uv\n").mainCode;
    // Unlike the built-in names, i_uv is replaced without a look at its neighbours: i_uvx turns
    // into fxUVx, and the comment changes as well.
    EXPECT_NE(code.find("vec2 fxUVx = fxUV; // fxUV\n"), std::string::npos);
}

struct SwitchCase {
    const char* name;
    const char* source;
    bool genericInertia;
};

std::ostream& operator<<(std::ostream& out, const SwitchCase& c) {
    return out << '"' << c.source << '"';
}

class GenericInertiaTest : public ::testing::TestWithParam<SwitchCase> {};

// The switch goes to 0 as soon as bodyVel or inertia occurs anywhere in the source, even in a
// comment. Letter case counts, so Inertia_x and BodyVel leave it at 1.
TEST_P(GenericInertiaTest, DecidedFromTheUntouchedSource) {
    EXPECT_EQ(kf::UsesGenericInertia(GetParam().source), GetParam().genericInertia);
    const auto code = Compose(GetParam().source).mainCode;
    // rfind from position 0 can match only at the very start, so this also demands that the switch
    // is the program's first line.
    EXPECT_EQ(code.rfind(GetParam().genericInertia ? "#define FX_GENERIC_INERTIA 1"
                                                   : "#define FX_GENERIC_INERTIA 0",
                         0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, GenericInertiaTest,
                         ::testing::Values(SwitchCase{"neither_name", "void main() {}", true},
                                           SwitchCase{"body_velocity_read", "vec2 v = bodyVel(uv);", false},
                                           SwitchCase{"inertia_named_in_a_comment", "// no inertia here", false},
                                           SwitchCase{"other_letter_case",
                                                      "float Inertia_x; BodyVel", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComposerTest, MotionRevealAndMake3DFollowTheRequest) {
    const auto code = Compose("void main() {}", false, true).mainCode;
    EXPECT_NE(code.find("#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"), std::string::npos);
}

TEST(ComposerTest, PreAndStateProgramsKeepTheRealInputCoordinate) {
    const auto composed = Compose("vec4 fxPre(vec2 p) { return vec4(pow(p.x, 2.0)); }\n"
                                  "vec4 fxState(vec2 p) { return vec4(i_uv, 0, 1); }\nvoid main() {}",
                                  false, false, true, true);
    ASSERT_EQ(
        composed.preCode.rfind("#define FX_PRE 1\nvec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n"
                               "/*safe*/\n",
                               0),
        0u);
    EXPECT_NE(composed.preCode.find("fxPow(p.x, 2.0)"), std::string::npos);
    EXPECT_NE(composed.preCode.find("void fxUnusedMainKerv() {}"), std::string::npos);
    EXPECT_NE(composed.preCode.find("fragColor = clamp(fxPre(i_uv / maxUV), vec4(-65000.0), vec4(65000.0));"),
              std::string::npos);
    // The inertia switch belongs to the main program only.
    EXPECT_EQ(composed.preCode.find("FX_GENERIC_INERTIA"), std::string::npos);

    ASSERT_EQ(composed.stateCode.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(composed.stateCode.find("return vec4(i_uv, 0, 1);"), std::string::npos);
    // State values are cut off below 0, while the pre program lets them go down to -65000.
    EXPECT_NE(composed.stateCode.find("fragColor = clamp(fxState(i_uv / maxUV), vec4(0.0), vec4(65000.0));"),
              std::string::npos);
}

} // namespace
