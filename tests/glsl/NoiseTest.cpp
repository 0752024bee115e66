// Hashes and noises of the library, evaluated on the GPU and held against values worked out on the
// CPU from their published formulas.
#include "Compare.h"
#include "NoiseReference.h"

#include <algorithm>

namespace {

using kftest::Case;
using kftest::Vec4;

class Noise : public kftest::GlslTest {
protected:
    // One batch on the GPU, answered in the order of the cases. Google Test's ASSERT macros need a
    // function returning void, so a failed build is only recorded here; the resize then keeps
    // every index the callers use in bounds, and the test runs on to its own checks.
    std::vector<Vec4> Evaluate(const std::vector<Case>& cases) {
        std::vector<Vec4> got = rig.Evaluate(cases);
        EXPECT_EQ(got.size(), cases.size()) << "the test program did not build";
        got.resize(cases.size());
        return got;
    }
};

// Expected values from the formulas in single precision. The hashes end in the fraction of a
// product near a few thousand, so they carry about 1/4096 of resolution.
TEST_F(Noise, HashesGiveTheValuesOfTheirFormulas) {
    struct Row {
        Case call;
        Vec4 expected;
    };
    const std::vector<Row> rows{
        {{"hash11(A.x)", {1, 0, 0, 0}}, {0.762968f, 0, 0, 0}},
        {{"hash11(A.x)", {-3.25f, 0, 0, 0}}, {0.888550f, 0, 0, 0}},
        {{"hash11(A.x)", {123, 0, 0, 0}}, {0.874390f, 0, 0, 0}},
        {{"hash21(A.xy)", {3, 7, 0, 0}}, {0.572754f, 0, 0, 0}},
        {{"hash21(A.xy)", {-10, 20, 0, 0}}, {0.816406f, 0, 0, 0}},
        {{"hash21(A.xy)", {41.5f, 5.1f, 0, 0}}, {0.120605f, 0, 0, 0}},
        {{"hash22(A.xy)", {3, 7, 0, 0}}, {0.292480f, 0.559570f, 0, 0}},
        {{"hash22(A.xy)", {0.5f, -2.25f, 0, 0}}, {0.551270f, 0.474609f, 0, 0}},
        {{"hash32(A.xy)", {3, 7, 0, 0}}, {0.635742f, 0.906006f, 0.424072f, 0}},
        {{"hash32(A.xy)", {-10, 20, 0, 0}}, {0.357178f, 0.554688f, 0.678955f, 0}},
        {{"hash32(A.xy)", {41.5f, 5.1f, 0, 0}}, {0.959595f, 0.914185f, 0.911011f, 0}},
    };
    std::vector<Case> cases;
    for (const Row& row : rows)
        cases.push_back(row.call);
    const std::vector<Vec4> got = Evaluate(cases);
    // The tolerance of 1e-3 is about four steps of 1/4096, so a last-bit difference in the large
    // product passes while a changed constant in a formula shows.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(kftest::Near(got[i], rows[i].expected, 1e-3f))
            << rows[i].call.expression << " at " << kftest::Show(rows[i].call.args);
}

TEST_F(Noise, EveryHashComponentLiesInTheUnitIntervalForInputsOfAnySize) {
    // Pixel centres run from 0.5 to 63.5, so p covers offset - 31.5 * step to offset + 31.5 * step
    // on both axes; step 0.37 at offset -1000 gives about -1011.7 to -988.3. The hashes return
    // eight components together and a pixel holds four, so kfSecondHalf picks which four a run
    // draws.
    const std::string effect =
        "uniform vec2 kfSpan;\n"
        "uniform float kfSecondHalf;\n"
        "void main() {\n"
        "    vec2 p = (gl_FragCoord.xy - 32.0) * kfSpan.x + kfSpan.y;\n"
        "    fragColor = kfSecondHalf > 0.5 ? vec4(hash32(p), hash11(p.y))\n"
        "                                   : vec4(hash11(p.x), hash21(p), hash22(p));\n"
        "}\n";
    const std::string program = kftest::LibraryProgramText(effect);
    struct Span {
        float step, offset;
    };
    // The spans go from inputs within 0.032 of zero, on both sides of it, up to about 1e30. That
    // is still a finite float, but its square is not, so a hash that multiplies its raw input
    // would overflow there.
    for (const Span span : {Span{1e-3f, 0}, Span{1, 0}, Span{0.37f, -1000}, Span{1000, 0}, Span{1e5f, -1e7f},
                            Span{1e25f, 1e30f}}) {
        for (float half : {0.0f, 1.0f}) {
            kftest::Scene scene{64, 64, {{"kfSpan", {span.step, span.offset}}, {"kfSecondHalf", {half}}}, {}};
            const std::vector<Vec4> got = rig.Run(program, scene);
            // This has to stop the test: with no pixels, low would stay 1 and high 0, and both
            // range checks below would pass.
            ASSERT_EQ(got.size(), 64u * 64u);
            float low = 1, high = 0;
            for (const Vec4& v : got) {
                low = std::min({low, v[0], v[1], v[2], v[3]});
                high = std::max({high, v[0], v[1], v[2], v[3]});
            }
            EXPECT_GE(low, 0.0f) << "step " << span.step << ", offset " << span.offset;
            EXPECT_LT(high, 1.0f) << "step " << span.step << ", offset " << span.offset;
        }
    }
}

TEST_F(Noise, ValueNoiseIsTheHashAtLatticePointsAndTheirMeanHalfwayBetween) {
    // The noise is compared with hashes from the same batch instead of stored numbers, so the test
    // holds for whatever values the hash gives. The indices below depend on the order of this
    // list: 0 to 4 are the noise, 5 to 9 the hashes.
    const std::vector<Vec4> got = Evaluate({
        {"vnoise(A.xy)", {3, 7, 0, 0}},
        {"vnoise(A.xy)", {3.5f, 7, 0, 0}},
        {"vnoise(A.xy)", {3, 7.5f, 0, 0}},
        {"vnoise(A.xy)", {3.5f, 7.5f, 0, 0}},
        {"vnoise(A.xy)", {-2, 5, 0, 0}},
        {"hash21(A.xy)", {3, 7, 0, 0}},
        {"hash21(A.xy)", {4, 7, 0, 0}},
        {"hash21(A.xy)", {3, 8, 0, 0}},
        {"hash21(A.xy)", {4, 8, 0, 0}},
        {"hash21(A.xy)", {-2, 5, 0, 0}},
    });
    const float h37 = got[5][0], h47 = got[6][0], h38 = got[7][0], h48 = got[8][0];
    EXPECT_NEAR(got[0][0], h37, 1e-6f);
    // Halfway along a cell edge both ends weigh 0.5, with a linear blend as with a smoothstep
    // fade, so the plain mean is expected; at the cell's centre each of the four corners weighs a
    // quarter.
    EXPECT_NEAR(got[1][0], (h37 + h47) / 2, 1e-6f);
    EXPECT_NEAR(got[2][0], (h37 + h38) / 2, 1e-6f);
    EXPECT_NEAR(got[3][0], (h37 + h47 + h38 + h48) / 4, 1e-6f);
    EXPECT_NEAR(got[4][0], got[9][0], 1e-6f);
    EXPECT_NE(h37, h47) << "neighbouring lattice values must differ for the midpoints to mean anything";
}

TEST_F(Noise, SimplexNoiseMatchesThePublishedAlgorithm) {
    const std::vector<Vec4> points{
        {0.3f, 0.7f, 1.1f, 0},         {-2.6f, 5.3f, 0.25f, 0},   {10.2f, -7.7f, 3.3f, 0},
        {100.5f, 200.25f, -50.75f, 0}, {1.37f, 0.12f, -0.61f, 0}, {2.2f * 0.4f, 2.2f * 0.8f, 0.0f, 0},
        {8.3f, 3.6f, 12.9f, 0},
    };
    std::vector<Case> cases;
    for (const Vec4& p : points)
        cases.push_back({"snoise(A.xyz)", p});
    const std::vector<Vec4> got = Evaluate(cases);
    float largest = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const float want = kftest::SimplexNoise(points[i][0], points[i][1], points[i][2]);
        EXPECT_NEAR(got[i][0], want, 2e-4f) << "snoise at " << kftest::Show(points[i]);
        // The size of the reference values, not of the GPU's. If all of them were near zero, a
        // shader that returned 0 everywhere would match within the tolerance.
        largest = std::max(largest, std::fabs(want));
    }
    EXPECT_GT(largest, 0.1f) << "the points must not all sit where the noise is flat";
}

TEST_F(Noise, FractalSumsStayInTheirRanges) {
    // Over 96 pixels p runs from about -19.9 to -3.5 on each axis, some 16 units, so the picture
    // crosses many lattice cells. The third coordinate follows p.x, which makes the fbm3 picture a
    // slanted slice through the volume and not a plane of constant z.
    const std::string effect = "void main() {\n"
                               "    vec2 p = gl_FragCoord.xy * 0.173 - 20.0;\n"
                               "    fragColor = vec4(fbm2(p), fbm3(vec3(p, 0.37 * p.x)), 0.0, 1.0);\n"
                               "}\n";
    const std::vector<Vec4> got = rig.Run(kftest::LibraryProgramText(effect), {96, 96, {}, {}});
    ASSERT_EQ(got.size(), 96u * 96u);
    // Seeded the wrong way round, so the first pixels pull each pair apart.
    float low2 = 1, high2 = 0, low3 = 1, high3 = 0;
    for (const Vec4& v : got) {
        low2 = std::min(low2, v[0]);
        high2 = std::max(high2, v[0]);
        low3 = std::min(low3, v[1]);
        high3 = std::max(high3, v[1]);
    }
    EXPECT_GE(low2, 0.0f);
    EXPECT_LE(high2, 1.0f);
    // A constant would satisfy the range checks, so the spread is tested as well. fbm2 is held
    // strictly to 0 to 1, while fbm3 may pass either end by up to 0.05.
    EXPECT_GT(high2 - low2, 0.4f) << "fbm2 should use much of its range";
    EXPECT_GT(low3, -0.05f);
    EXPECT_LT(high3, 1.05f);
    EXPECT_GT(high3 - low3, 0.4f) << "fbm3 should use much of its range";
}

} // namespace
