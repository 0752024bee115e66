// The common library's inputs, fields, buffers, output guard and 3-D shading, evaluated on the GPU
// over small textures whose texels are known.
#include "Compare.h"

#include <cmath>
#include <limits>

namespace {

using kftest::Case;
using kftest::Scene;
using kftest::Vec4;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Row {
    Case call;
    Vec4 expected;
};

// A mask field over 16 x 16 texels whose every channel rises gently in the direction (dx, dy),
// 0.5 at the middle: its surface there faces the opposite way, still within reach of the key light.
struct Slope {
    int dx, dy;
};
// Facing left, right, down and up.
const Slope kSlopes[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

class Library : public kftest::GlslTest {
protected:
    void ExpectRows(const std::vector<Row>& rows, const Scene& scene = {},
                    const std::string& declarations = "", float tolerance = 1e-6f) {
        std::vector<Case> cases;
        for (const Row& row : rows)
            cases.push_back(row.call);
        const std::vector<Vec4> got = rig.Evaluate(cases, scene, declarations);
        ASSERT_EQ(got.size(), rows.size()) << "the test program did not build";
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(kftest::Near(got[i], rows[i].expected, tolerance))
                << rows[i].call.expression << " with A = " << kftest::Show(rows[i].call.args);
    }

    // A width x height texture whose texel (x, y) holds texel(x, y).
    template <typename Texel> unsigned Picture(int width, int height, Texel texel) {
        std::vector<float> rgba(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Vec4 v = texel(x, y);
                std::copy(v.begin(), v.end(), rgba.begin() + (static_cast<ptrdiff_t>(y) * width + x) * 4);
            }
        return rig.Texture(width, height, rgba);
    }

    // Luma of the colour `relight` gives at the middle of each slope, in kSlopes order.
    std::vector<float> LumaOnSlopes(const std::string& relight, const Vec4& velocity = {}) {
        std::vector<float> lumas;
        for (const Slope& slope : kSlopes) {
            const unsigned field = Picture(16, 16, [&](int x, int y) {
                const float m = 0.5f + 0.25f * (slope.dx * (x - 7.5f) + slope.dy * (y - 7.5f)) / 15.0f;
                return Vec4{m, m, m, 0.5f};
            });
            const Scene scene{1,
                              1,
                              {{"fieldTexel", {1 / 16.0f, 1 / 16.0f}}},
                              {{"maskField", field}, {"physField", rig.Constant(velocity)}}};
            const std::vector<Vec4> got = rig.Evaluate({{relight, {0.5f, 0.5f, 0.5f, 1}}}, scene);
            EXPECT_EQ(got.size(), 1u) << relight;
            lumas.push_back(got.empty() ? 0.0f : kftest::Luma({got[0][0], got[0][1], got[0][2]}));
        }
        return lumas;
    }
};

TEST_F(Library, InputReadsRepeatTheEdgeOutsideThePicture) {
    const unsigned input = Picture(4, 3, [](int x, int y) { return Vec4{x * 0.25f, y * 0.25f, 0.5f, 1}; });
    ExpectRows({{{"srcPM(A.xy)", {1.2f, -0.1f, 0, 0}}, {0.75f, 0, 0.5f, 1}},
                {{"srcPM(A.xy)", {1, 0, 0, 0}}, {0.75f, 0, 0.5f, 1}},
                {{"srcPM(A.xy)", {-3, 5, 0, 0}}, {0, 0.5f, 0.5f, 1}},
                {{"srcPM(A.xy)", {0.625f, 0.5f, 0, 0}}, {0.5f, 0.25f, 0.5f, 1}}},
               {1, 1, {}, {{"inputTexture", input}}});
}

TEST_F(Library, InputReadsStayInsideTheUsedPartOfAPaddedTexture) {
    // A 3 x 2 picture in a 4 x 4 allocation whose padding is bright red.
    const unsigned input = Picture(4, 4, [](int x, int y) {
        return x < 3 && y < 2 ? Vec4{x * 0.25f, y * 0.25f, 0, 1} : Vec4{1, 0, 0, 1};
    });
    // On the picture's edge and beyond it, the edge texels repeat with none of the padding's red.
    ExpectRows({{{"srcPM(A.xy)", {0.5f / 3, 0.25f, 0, 0}}, {0, 0, 0, 1}},
                {{"srcPM(A.xy)", {2.5f / 3, 0.75f, 0, 0}}, {0.5f, 0.25f, 0, 1}},
                {{"srcPM(A.xy)", {1, 1, 0, 0}}, {0.5f, 0.25f, 0, 1}},
                {{"srcPM(A.xy)", {1.4f, -0.2f, 0, 0}}, {0.5f, 0, 0, 1}},
                {{"srcPM(A.xy)", {0.5f / 3, 1, 0, 0}}, {0, 0.25f, 0, 1}}},
               {1, 1, {{"maxUV", {0.75f, 0.5f}}}, {{"inputTexture", input}}});
}

TEST_F(Library, StraightColourIsBlackWhereCoverageIsAtMostOneTenThousandth) {
    const std::vector<Vec4> texels{{0.25f, 0.25f, 0.25f, 0.5f},
                                   {5e-5f, 5e-5f, 5e-5f, 5e-5f},
                                   {1e-4f, 1e-4f, 1e-4f, 1e-4f},
                                   {1e-4f, 0, 0, 2e-4f}};
    const unsigned input = Picture(4, 1, [&](int x, int) { return texels[x]; });
    ExpectRows({{{"srcRGB(vec2(0.125, 0.5))", {}}, {0.5f, 0.5f, 0.5f, 0}},
                {{"srcRGB(vec2(0.375, 0.5))", {}}, {0, 0, 0, 0}},
                {{"srcRGB(vec2(0.625, 0.5))", {}}, {0, 0, 0, 0}},
                {{"srcRGB(vec2(0.875, 0.5))", {}}, {0.5f, 0, 0, 0}}},
               {1, 1, {}, {{"inputTexture", input}}});
}

TEST_F(Library, OutputGuardGivesAValidPremultipliedColourOrTransparentBlack) {
    ExpectRows({
        {{"safePM(A)", {0.8f, 0.2f, 0.1f, 0.5f}}, {0.5f, 0.2f, 0.1f, 0.5f}},
        {{"safePM(A)", {1.5f, kNaN, 0, 1}}, {0, 0, 0, 0}},
        {{"safePM(A)", {0.3f, 0.3f, 0.3f, -0.2f}}, {0, 0, 0, 0}},
        {{"safePM(A)", {kInf, 0, 0, 1}}, {0, 0, 0, 0}},
        {{"safePM(A)", {0.2f, 0.2f, 0.2f, -kInf}}, {0, 0, 0, 0}},
        {{"safePM(A)", {2, -1, 0.5f, 3}}, {1, 0, 0.5f, 1}},
        {{"safePM(A)", {0.1f, 0.2f, 0.3f, 0.4f}}, {0.1f, 0.2f, 0.3f, 0.4f}},
    });
}

struct MaskOptions {
    float scope, source, key;
    Vec4 expected; // dark grey, light grey, transparent, half-covered light grey
};

TEST_F(Library, SubjectMaskFollowsScopeAndSource) {
    const std::vector<Vec4> texels{
        {0.08f, 0.08f, 0.08f, 1}, {0.16f, 0.16f, 0.16f, 1}, {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.5f}};
    const unsigned input = Picture(4, 1, [&](int x, int) { return texels[x]; });
    const MaskOptions table[] = {
        {0, 1, 0.12f, {1, 1, 1, 1}}, // Full Frame ignores the source
        {0, 0, 0.12f, {1, 1, 1, 1}},
        {1, 1, 0.12f, {0, 1, 0, 1}},    // Person, Luma Key: 0.08 below, 0.16 above, nothing where transparent
        {1, 0, 0.12f, {1, 1, 0, 0.5f}}, // Person, Alpha
        {1, 2, 0.12f, {1, 1, 1, 1}},    // the whole picture
    };
    std::vector<Case> cases;
    for (int x = 0; x < 4; ++x)
        cases.push_back({"maskAt(vec2(" + std::to_string((x + 0.5) / 4) + ", 0.5))", {}});
    for (const MaskOptions& options : table) {
        const Scene scene{
            1,
            1,
            {{"Scope", {options.scope}}, {"Mask_Source", {options.source}}, {"Luma_Key", {options.key}}},
            {{"inputTexture", input}}};
        const std::vector<Vec4> got = rig.Evaluate(cases, scene);
        ASSERT_EQ(got.size(), 4u);
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(got[x][0], options.expected[x], 1e-6f)
                << "Scope " << options.scope << ", Mask_Source " << options.source << ", texel " << x;
    }
}

TEST_F(Library, OverlayLaysPremultipliedHudOntoStraightColour) {
    const std::string hud = "vec4 kfHud(vec4 under, vec4 hud) {\n"
                            "    vec3 col = under.rgb;\n"
                            "    float alpha = under.a;\n"
                            "    hudOver(col, alpha, hud);\n"
                            "    return vec4(col, alpha);\n"
                            "}\n";
    ExpectRows({{{"kfHud(vec4(0.2, 0.4, 0.6, 0.7), A)", {0.3f, 0.2f, 0.1f, 1}}, {0.3f, 0.2f, 0.1f, 1}},
                {{"kfHud(vec4(0.2, 0.4, 0.6, 0.7), A)", {0, 0, 0, 0}}, {0.2f, 0.4f, 0.6f, 0.7f}},
                {{"kfHud(vec4(0.0, 1.0, 0.0, 1.0), A)", {0.25f, 0, 0, 0.5f}}, {0.25f, 0.5f, 0, 1}},
                {{"kfHud(vec4(0.2, 0.4, 0.6, 0.0), A)", {0.25f, 0, 0, 0.5f}}, {0.5f, 0, 0, 0.5f}}},
               {}, hud);
}

TEST_F(Library, EchoIndexBeyondTwoReadsTheOldestBuffer) {
    Scene scene;
    for (int i = 0; i < 4; ++i)
        scene.textures["echoTex" + std::to_string(i)] = rig.Constant({0.1f * (i + 1), 0, 0, 1});
    std::vector<Row> rows;
    for (int i : {0, 1, 2, 3, 7, -1})
        rows.push_back({{"echoAt(int(A.x), vec2(0.5))", {float(i), 0, 0, 0}},
                        {0.1f * (i >= 0 && i < 3 ? i + 1 : 4), 0, 0, 1}});
    ExpectRows(rows, scene);
}

TEST_F(Library, CellReadsFetchTheTexelUnderThePointWithoutLeavingTheTexture) {
    // Texel (x, y) holds x + 10 y, so the value names the texel that was read.
    const unsigned cells = Picture(4, 3, [](int x, int y) { return Vec4{float(x + 10 * y), 0, 0, 1}; });
    ExpectRows({{{"stateCell(A.xy)", {1, 1, 0, 0}}, {23, 0, 0, 1}},
                {{"stateCell(A.xy)", {0.5f, 0.5f, 0, 0}}, {12, 0, 0, 1}},
                {{"stateCell(A.xy)", {1.3f, -0.2f, 0, 0}}, {3, 0, 0, 1}},
                {{"stateCell(A.xy)", {0.99f, 0.01f, 0, 0}}, {3, 0, 0, 1}},
                {{"preCell(A.xy)", {1, 1, 0, 0}}, {23, 0, 0, 1}}},
               {1, 1, {}, {{"stateTex", cells}, {"preTex", cells}}});
}

TEST_F(Library, RelightingLeavesAFlatSubjectUnchanged) {
    const Scene flat{1, 1, {}, {{"maskField", rig.Constant({1, 1, 1, 0.4f})}}};
    ExpectRows({{{"vol3D(A.rgb, vec2(0.3, 0.6), A.a)", {0.2f, 0.5f, 0.9f, 1}}, {0.2f, 0.5f, 0.9f, 0}},
                {{"vol3D(A.rgb, vec2(0.7, 0.1), A.a)", {1, 0, 0.3f, 0.3f}}, {1, 0, 0.3f, 0}},
                {{"vol3DPM(A, vec2(0.5), 1.0)", {0.1f, 0.2f, 0.3f, 0.5f}}, {0.1f, 0.2f, 0.3f, 0.5f}}},
               flat, "", 1e-5f);
}

TEST_F(Library, RelightingBelowItsThresholdIsOffEvenOnARoundBody) {
    // A body whose wide blur rises to the right: relief is there to be lit.
    const unsigned body = Picture(16, 16, [](int x, int) {
        const float m = x / 15.0f;
        return Vec4{m, m, m, 0.5f};
    });
    const Scene round{1, 1, {{"fieldTexel", {1 / 16.0f, 1 / 16.0f}}}, {{"maskField", body}}};
    const std::vector<Vec4> got =
        rig.Evaluate({{"vol3D(A.rgb, vec2(0.6, 0.5), A.a)", {0.2f, 0.5f, 0.9f, 0.001f}},
                      {"vol3D(A.rgb, vec2(0.6, 0.5), A.a)", {0.2f, 0.5f, 0.9f, 1.0f}}},
                     round);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(kftest::Near(got[0], {0.2f, 0.5f, 0.9f, 0}, 0));
    EXPECT_FALSE(kftest::Near(got[1], {0.2f, 0.5f, 0.9f, 0}, 1e-3f))
        << "the body must be relit at full amount";
}

// Both looks light the body from the upper left: a surface facing left is brighter than one
// facing right, one facing up brighter than one facing down.
TEST_F(Library, ReliefIsLitFromTheUpperLeft) {
    // No outline tube and no shadow in the studio look, so only the body's lighting is left.
    for (const char* relight :
         {"vol3D(A.rgb, vec2(0.5), 1.0)", "make3DPM(A, vec2(0.5), 0.9, 0.0, 0.0).rgb"}) {
        const std::vector<float> luma = LumaOnSlopes(relight);
        EXPECT_GT(luma[0], luma[1] + 0.02f) << relight << ": facing left against facing right";
        EXPECT_GT(luma[3], luma[2] + 0.02f) << relight << ": facing up against facing down";
    }
}

// The key light swings against the body's velocity: a body moving right is lit more from the left,
// moving up more from below.
TEST_F(Library, StudioKeyLightSwingsAgainstTheBodysMotion) {
    const std::string relight = "make3DPM(A, vec2(0.5), 0.9, 0.0, 0.0).rgb";
    const std::vector<float> still = LumaOnSlopes(relight);
    const std::vector<float> right = LumaOnSlopes(relight, {0.4f, 0, 0, 0});
    const std::vector<float> up = LumaOnSlopes(relight, {0, 0.4f, 0, 0});
    EXPECT_GT(right[0], still[0] + 0.01f) << "facing left, moving right";
    EXPECT_LT(right[1], still[1] - 0.01f) << "facing right, moving right";
    EXPECT_GT(up[2], still[2] + 0.01f) << "facing down, moving up";
    EXPECT_LT(up[3], still[3] - 0.01f) << "facing up, moving up";
}

// The studio look on a flat, still subject, worked out by hand: the normal faces the viewer, so only the
// lights' z components count (key 0.6291, fill 0.8081, coat 0.0005 and broad highlight 0.2379 from the
// half vector), nothing rims, no tube is drawn and no shadow shows; the diffuse, highlight, tone map,
// 18 % vividness push and relief mix then give these colours.
TEST_F(Library, StudioLookOnAFlatStillSubjectUsesTheFixedLightValues) {
    const Scene flat{
        1, 1, {}, {{"maskField", rig.Constant({1, 1, 1, 0.5f})}, {"physField", rig.Constant({})}}};
    const struct {
        Vec4 fx;
        float relief;
        Vec4 relit;
    } cases[] = {
        {{0.2f, 0.4f, 0.6f, 1}, 0.9f, {0.351232f, 0.593227f, 0.754064f, 1}},
        {{0.2f, 0.4f, 0.6f, 1}, 0.3f, {0.250411f, 0.464409f, 0.651355f, 1}},
        {{1, 0, 0, 1}, 0.9f, {0.981403f, 0.024393f, 0.020422f, 1}},
        {{1, 0, 0, 1}, 0.3f, {0.993801f, 0.008131f, 0.006807f, 1}},
        {{0.05f, 0.05f, 0.05f, 1}, 0.9f, {0.159524f, 0.157166f, 0.153260f, 1}},
        {{0.05f, 0.05f, 0.05f, 1}, 0.3f, {0.086508f, 0.085722f, 0.084420f, 1}},
    };
    std::vector<Row> rows;
    for (const auto& c : cases)
        rows.push_back(
            {{"make3DPM(A, vec2(0.5), " + std::to_string(c.relief) + ", 0.6, 0.7)", c.fx}, c.relit});
    ExpectRows(rows, flat, "", 2e-5f);
}

TEST_F(Library, StudioShadowCoversAtMostWhatTheStrengthAllowsWhereTheEffectIsTransparent) {
    const Scene flat{
        1, 1, {}, {{"maskField", rig.Constant({1, 1, 1, 0.5f})}, {"physField", rig.Constant({})}}};
    // sh = 0.55 + 0.35 on a full mask; shadow coverage clamp(0.9 * shadow, 0, 0.9) * (1 - res.a).
    ExpectRows({{{"make3DPM(A, vec2(0.5), 0.9, 0.6, 0.7)", {0, 0, 0, 0}}, {0, 0, 0, 0.63f}},
                {{"make3DPM(A, vec2(0.5), 0.9, 0.6, 2.0)", {0, 0, 0, 0}}, {0, 0, 0, 0.9f}},
                {{"make3DPM(A, vec2(0.5), 0.9, 0.6, 0.0)", {0, 0, 0, 0}}, {0, 0, 0, 0}}},
               flat, "", 1e-5f);
}

} // namespace
