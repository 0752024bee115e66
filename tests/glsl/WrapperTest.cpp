// The wrappers around an effect: the main wrapper's generic inertia, studio look and motion reveal,
// the pre and state clamps, and the last guard before the host's picture. Small test effects show
// what the wrapper did to their coordinate or output.
#include "Compare.h"

#include <limits>

namespace {

using kftest::Scene;
using kftest::Vec4;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Wrapper : public kftest::GlslTest {
protected:
};

// The effect draws the coordinate it was given, so the output is the wrapper's fxUV.
const char* const kCoordinateEffect = "void main() { fragColor = vec4(i_uv, 0.0, 1.0); }\n";

struct Spring {
    const char* what;
    float inertia;
    float lowPassed;      // fxInertiaPre
    Vec4 inertiaField;    // rg: displacement low-passed by the frame
    Vec4 physField;       // ba: displacement per texel
    float shiftX, shiftY; // expected displacement in uv, before Inertia scales it
};

TEST_F(Wrapper, GenericInertiaShiftsTheEffectByTheBoundedSmoothedDisplacement) {
    // smoothstep(0.0015, 0.005, 0.003) = 0.393586
    const Spring table[] = {
        {"clamped to 0.02, direction kept", 1, 1, {0.0195f, 0.026f, 0, 0}, {}, 0.012f, 0.016f},
        {"below the jitter threshold", 1, 1, {0.001f, 0, 0, 0}, {}, 0, 0},
        {"on the smooth ramp", 1, 1, {0.003f, 0, 0, 0}, {}, 0.003f * 0.393586f, 0},
        {"scaled by Inertia", 2, 1, {0.0325f, 0, 0, 0}, {}, 0.02f, 0},
        {"Inertia 0", 0, 1, {0.0325f, 0, 0, 0}, {}, 0.02f, 0},
        {"nine taps of a uniform spring", 1, 0, {}, {0, 0, 0.0195f, 0.026f}, 0.012f, 0.016f},
        {"nine taps below the threshold", 1, 0, {}, {0, 0, 0.001f, 0}, 0, 0},
        {"taps ignore a stale low-pass", 1, 0, {0.0325f, 0, 0, 0}, {}, 0, 0},
        {"low-pass ignores the taps", 1, 1, {}, {0, 0, 0.0325f, 0}, 0, 0},
    };
    const std::string program = kftest::MainProgramText({kCoordinateEffect});
    const float maxU = 0.75f, maxV = 0.5f;
    for (const Spring& spring : table) {
        const Scene scene{
            8,
            4,
            {{"Inertia", {spring.inertia}}, {"fxInertiaPre", {spring.lowPassed}}, {"maxUV", {maxU, maxV}}},
            {{"inertiaField", rig.Constant(spring.inertiaField)},
             {"physField", rig.Constant(spring.physField)}}};
        const std::vector<Vec4> got = rig.Run(program, scene);
        ASSERT_EQ(got.size(), 32u) << "the test program did not build";
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const float u = (x + 0.5f) / 8, v = (y + 0.5f) / 4;
                const Vec4 want{(u - spring.shiftX * spring.inertia) * maxU,
                                (v - spring.shiftY * spring.inertia) * maxV, 0, 1};
                ASSERT_TRUE(kftest::Near(got[y * 8 + x], want, 1e-6f))
                    << spring.what << " at pixel " << x << ", " << y;
            }
    }
}

TEST_F(Wrapper, StudioLookStartsJustAboveItsThreshold) {
    const std::string program =
        kftest::MainProgramText({"void main() { fragColor = vec4(0.2, 0.4, 0.6, 1.0); }\n", /*make3D=*/true});
    const Vec4 effect{0.2f, 0.4f, 0.6f, 1};
    for (float studio : {0.0f, 0.001f, 0.0011f}) {
        const Scene scene{2,
                          2,
                          {{"Studio_3D", {studio}}},
                          {{"maskField", rig.Constant({1, 1, 1, 0.5f})}, {"physField", rig.Constant({})}}};
        const std::vector<Vec4> got = rig.Run(program, scene);
        ASSERT_EQ(got.size(), 4u) << "the test program did not build";
        if (studio <= 0.001f)
            EXPECT_TRUE(kftest::Near(got[0], effect, 0)) << "Studio_3D " << studio;
        else
            EXPECT_FALSE(kftest::Near(got[0], effect, 1e-5f)) << "Studio_3D " << studio << " must relight";
    }
}

TEST_F(Wrapper, PreValuesAreClampedInMagnitudeAndStateValuesAreNeverNegative) {
    const std::string effect = "uniform vec4 kfValue;\n"
                               "vec4 fxPre(vec2 uv) { return kfValue; }\n"
                               "vec4 fxState(vec2 uv) { return kfValue; }\n"
                               "void main() { fragColor = vec4(0.0); }\n";
    kf::ComposeRequest request{effect};
    request.preEnabled = request.stateEnabled = true;
    const kf::ComposedEffect composed = kf::ComposeEffect(request, kf::FrameworkShaderBlocks());
    const Scene scene{1, 1, {{"kfValue", {70000, -70000, 0.5f, 1}}}, {}};
    const std::vector<Vec4> pre = rig.Run(kftest::PassProgramText(composed.preCode), scene);
    const std::vector<Vec4> state = rig.Run(kftest::PassProgramText(composed.stateCode), scene);
    ASSERT_EQ(pre.size(), 1u);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_TRUE(kftest::Near(pre[0], {65000, -65000, 0.5f, 1}, 0));
    EXPECT_TRUE(kftest::Near(state[0], {65000, 0, 0.5f, 1}, 0));
}

std::vector<std::string> NamesWithReveal() {
    std::vector<std::string> names = kftest::FilaroParameterNames();
    names.insert(names.end(), {"Motion_Mode", "Motion"});
    return names;
}

TEST_F(Wrapper, RevealOverAStillPictureShowsTheInputItself) {
    const std::string program = kftest::MainProgramText(
        {"void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n", false, true}, NamesWithReveal());
    const Vec4 input{0.1f, 0.3f, 0.2f, 0.5f};
    const Scene scene{
        2,
        2,
        {{"Motion_Mode", {1}}, {"Motion", {1}}},
        {{"inputTexture", rig.Constant(input)}, {"revealField", rig.Constant({0.01f, 0, 0, 1})}}};
    const std::vector<Vec4> got = rig.Run(program, scene);
    ASSERT_EQ(got.size(), 4u) << "the test program did not build";
    EXPECT_TRUE(kftest::Near(got[0], input, 1e-7f));
}

// The studio tube takes its tint from the raw input and the reveal mixes the raw input back in:
// neither may carry a non-finite input texel onto the host's picture.
TEST_F(Wrapper, NonFiniteInputNeverReachesTheOutputThroughStudioOrReveal) {
    const std::string studio =
        kftest::MainProgramText({"void main() { fragColor = vec4(0.0); }\n", /*make3D=*/true});
    const std::string reveal = kftest::MainProgramText(
        {"void main() { fragColor = vec4(0.0); }\n", false, /*motionParamsAdded=*/true}, NamesWithReveal());
    // A mask whose wide blur sits on the tube's centre level, so the tube is drawn everywhere.
    const unsigned onTheOutline = rig.Constant({0.57f, 0.57f, 0.57f, 0.5f});
    for (const Vec4& input : {Vec4{kNaN, 0, 0, 1}, Vec4{kInf, 0.5f, 0, 1}, Vec4{0.2f, 0.2f, kNaN, kNaN}}) {
        const Scene scene{4,
                          4,
                          {{"Studio_3D", {1}}, {"Motion_Mode", {1}}, {"Motion", {0.5f}}},
                          {{"inputTexture", rig.Constant(input)},
                           {"maskField", onTheOutline},
                           {"physField", rig.Constant({})},
                           {"revealField", rig.Constant({})}}};
        for (const std::string* program : {&studio, &reveal}) {
            const std::vector<Vec4> got = rig.Run(*program, scene);
            ASSERT_EQ(got.size(), 16u) << "the test program did not build";
            for (const Vec4& pixel : got)
                ASSERT_TRUE(kftest::IsFinite(pixel))
                    << kftest::Show(pixel) << " from input " << kftest::Show(input);
        }
    }
    // The same scene with a finite input does draw the tube, so the path above was taken.
    const Scene finite{4,
                       4,
                       {{"Studio_3D", {1}}},
                       {{"inputTexture", rig.Constant({0.5f, 0.2f, 0.1f, 1})},
                        {"maskField", onTheOutline},
                        {"physField", rig.Constant({})}}};
    const std::vector<Vec4> tube = rig.Run(studio, finite);
    ASSERT_EQ(tube.size(), 16u);
    EXPECT_GT(tube[5][3], 0.5f);
    EXPECT_GT(tube[5][0], tube[5][2]) << "the tube takes the input's hue";
}

} // namespace
