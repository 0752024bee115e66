// The guarded built-ins, called by their plain names as effect code calls them: the composer routes
// them to the fx versions, which must give fixed, finite values at the edges of their domains.
#include "Compare.h"

namespace {

using kftest::Case;
using kftest::Vec4;

// One call and the four components it must give; a result with fewer components has zeros in the
// rest. A tolerance of 0 is for values the guard must return exactly, with no room for rounding.
struct Row {
    Case call;
    Vec4 expected;
    float tolerance;
};

class GuardedBuiltins : public kftest::GlslTest {
protected:
    // Runs the whole table as one batch. The size check leaves this function before a short result
    // could be indexed.
    void ExpectTable(const std::vector<Row>& rows) {
        std::vector<Case> cases;
        for (const Row& row : rows)
            cases.push_back(row.call);
        const std::vector<Vec4> got = rig.Evaluate(cases);
        ASSERT_EQ(got.size(), rows.size()) << "the test program did not build";
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(kftest::Near(got[i], rows[i].expected, rows[i].tolerance))
                << rows[i].call.expression << " with A = " << kftest::Show(rows[i].call.args);
    }
};

TEST_F(GuardedBuiltins, SmoothstepHasAHardStepAtEqualEdgesAndMirrorsReversedOnes) {
    // With edges 1 and 0, x = 0.25 gives t = 0.75 and t * t * (3 - 2 * t) = 0.84375, which is 1
    // minus the 0.15625 of the ordered edges. At equal edges, x on the edge already counts as past
    // it. The vector rows mix ordered, equal and reversed edges in one call, so the choice must be
    // made per component.
    ExpectTable({
        {{"smoothstep(A.x, A.y, A.z)", {0.3f, 0.3f, 0.29f, 0}}, {0, 0, 0, 0}, 0},
        {{"smoothstep(A.x, A.y, A.z)", {0.3f, 0.3f, 0.3f, 0}}, {1, 0, 0, 0}, 0},
        {{"smoothstep(A.x, A.y, A.z)", {1, 0, 0.25f, 0}}, {0.84375f, 0, 0, 0}, 1e-6f},
        {{"smoothstep(A.x, A.y, A.z)", {0, 1, 0.25f, 0}}, {0.15625f, 0, 0, 0}, 1e-6f},
        {{"smoothstep(A.x, A.x, A.yzw)", {0.3f, 0.29f, 0.3f, 0.31f}}, {0, 1, 1, 0}, 0},
        {{"smoothstep(A.xy, A.zw, vec2(0.25, 0.5))", {1, 0.5f, 0, 0.5f}}, {0.84375f, 1, 0, 0}, 1e-6f},
        {{"smoothstep(vec4(0.0), A, vec4(0.5))", {1, 0, 0.5f, -1}}, {0.5f, 1, 1, 0}, 1e-6f},
    });
}

TEST_F(GuardedBuiltins, NormalizeOfAZeroVectorFallsBackPerSize) {
    // Only the three-component form falls back to a unit vector, +z; the others give zero. The
    // length 1e-25 counts as zero too, since its square, 1e-50, is below the smallest float.
    ExpectTable({
        {{"normalize(A.xyz)", {0, 0, 0, 0}}, {0, 0, 1, 0}, 0},
        {{"normalize(A.xy)", {0, 0, 0, 0}}, {0, 0, 0, 0}, 0},
        {{"normalize(A)", {0, 0, 0, 0}}, {0, 0, 0, 0}, 0},
        {{"normalize(A.xy)", {3, 4, 0, 0}}, {0.6f, 0.8f, 0, 0}, 1e-6f},
        {{"normalize(A.xyz)", {0, 1e-25f, 0, 0}}, {0, 0, 1, 0}, 0},
        {{"normalize(A)", {0, 0, 2, 0}}, {0, 0, 1, 0}, 1e-6f},
    });
}

TEST_F(GuardedBuiltins, RootsPowersLogsAndAnglesStayFiniteAtTheirEdges) {
    // The logs of 0 and -1 are those of 1e-30. pow raises its base to the same floor: (1e-30)^0.5
    // is 1e-15, scaled by 1e15 so the tolerance can see it, and -1 squared gives 0, not 1. sqrt
    // clamps to 0 itself, as its zero tolerance demands.
    ExpectTable({
        {{"atan(A.x, A.y)", {0, 0, 0, 0}}, {0, 0, 0, 0}, 0},
        {{"atan(A.x, A.y)", {1, 0, 0, 0}}, {1.5707963f, 0, 0, 0}, 1e-5f}, // the driver's atan precision
        {{"atan(A.x)", {1, 0, 0, 0}}, {0.7853982f, 0, 0, 0}, 1e-5f},
        {{"sqrt(A.x)", {-4, 0, 0, 0}}, {0, 0, 0, 0}, 0},
        {{"sqrt(A)", {-4, 9, 0, 0.25f}}, {0, 3, 0, 0.5f}, 1e-6f},
        {{"pow(A.x, A.y) * 1e15", {-2, 0.5f, 0, 0}}, {1, 0, 0, 0}, 1e-4f},
        {{"pow(A.xyz, vec3(2.0))", {-1, 3, 0, 0}}, {0, 9, 0, 0}, 1e-5f},
        {{"log(A.x)", {0, 0, 0, 0}}, {-69.0775528f, 0, 0, 0}, 1e-4f},
        {{"log(A.xyz)", {-1, 1, 2.7182818f, 0}}, {-69.0775528f, 0, 1, 0}, 1e-4f},
        {{"log2(A.x)", {0, 0, 0, 0}}, {-99.6578428f, 0, 0, 0}, 1e-4f},
        {{"log2(A.x)", {8, 0, 0, 0}}, {3, 0, 0, 0}, 1e-5f},
    });
}

} // namespace
