#include "shaders/Composer.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct RewriteCase {
    const char* text;
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const RewriteCase& c) {
    return out << '"' << c.text << '"';
}

class RewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, RoutesOnlyRealCallsToGuardedVersions) {
    EXPECT_EQ(kf::RewriteBuiltins(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Builtins, RewriteTest,
    ::testing::Values(RewriteCase{"pow(a, b)", "fxPow(a, b)"},                 // very first character
                      RewriteCase{"x = pow \t(a, b);", "x = fxPow \t(a, b);"}, // blanks and tabs kept
                      RewriteCase{"x = pow\n(a, b);", "x = pow\n(a, b);"},     // a line break stops it
                      RewriteCase{"v.pow(a); my_pow(a); Xpow(a); 2pow(a);",
                                  "v.pow(a); my_pow(a); Xpow(a); 2pow(a);"},
                      RewriteCase{"Pow(a)", "Pow(a)"}, // case-sensitive
                      RewriteCase{"log2(x) + log(x)", "fxLog2(x) + fxLog(x)"},
                      RewriteCase{"inversesqrt(x) + sqrt(x)", "inversesqrt(x) + fxSqrt(x)"},
                      RewriteCase{"// smoothstep(0,1,x)", "// fxSmoothstep(0,1,x)"}, // comments too
                      RewriteCase{"normalize(v) atan(y, x)", "fxNormalize(v) fxAtan(y, x)"},
                      RewriteCase{"float pow", "float pow"}, // name at the very end
                      RewriteCase{"pow  ", "pow  "},         // end reached while skipping
                      RewriteCase{"powder(x) pow(x)", "powder(x) fxPow(x)"}));

const kf::ShaderBlocks kBlocks{"/*safe*/\n", "/*common*/", "/*wrapper*/"};

kf::ComposedEffect Compose(const std::string& source, bool make3D = false, bool motion = false,
                           bool pre = false, bool state = false) {
    kf::ComposeRequest request{source, make3D, motion, pre, state};
    return kf::ComposeEffect(request, kBlocks);
}

TEST(ComposerTest, MainProgramIsDefinesSafeMathThenRewrittenLibraryEffectAndWrapper) {
    const auto composed = Compose("void main() { fragColor = texture(inputTexture, i_uv); }", true, false);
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
    EXPECT_NE(first.find("void fxMainKerv() {} void main() {}"), std::string::npos);
    const auto spaced = Compose("void  main() {}").mainCode;
    EXPECT_NE(spaced.find("void  main() {}"), std::string::npos);
    EXPECT_EQ(spaced.find("fxMainKerv"), std::string::npos);
}

TEST(ComposerTest, InputCoordinateIsReplacedAsPlainSubstring) {
    const auto code = Compose("vec2 i_uvx = i_uv; // i_uv\n").mainCode;
    EXPECT_NE(code.find("vec2 fxUVx = fxUV; // fxUV\n"), std::string::npos);
}

struct SwitchCase {
    const char* source;
    bool genericInertia;
};

std::ostream& operator<<(std::ostream& out, const SwitchCase& c) {
    return out << '"' << c.source << '"';
}

class GenericInertiaTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(GenericInertiaTest, DecidedFromTheUntouchedSource) {
    EXPECT_EQ(kf::UsesGenericInertia(GetParam().source), GetParam().genericInertia);
    const auto code = Compose(GetParam().source).mainCode;
    EXPECT_EQ(code.rfind(GetParam().genericInertia ? "#define FX_GENERIC_INERTIA 1"
                                                   : "#define FX_GENERIC_INERTIA 0",
                         0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Sources, GenericInertiaTest,
                         ::testing::Values(SwitchCase{"void main() {}", true},
                                           SwitchCase{"vec2 v = bodyVel(uv);", false},
                                           SwitchCase{"// no inertia here", false},
                                           SwitchCase{"float Inertia_x; BodyVel", true}));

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
    EXPECT_EQ(composed.preCode.find("FX_GENERIC_INERTIA"), std::string::npos);

    ASSERT_EQ(composed.stateCode.rfind("#define FX_STATE 1\n", 0), 0u);
    EXPECT_NE(composed.stateCode.find("return vec4(i_uv, 0, 1);"), std::string::npos);
    EXPECT_NE(composed.stateCode.find("fragColor = clamp(fxState(i_uv / maxUV), vec4(0.0), vec4(65000.0));"),
              std::string::npos);
}

} // namespace
