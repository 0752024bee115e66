// A context's mark must read back whole on every driver, whatever the salt this copy of the plug-in drew
// and however many contexts it has met. Mesa hands a divisor's bits back through the signed query as they
// are; a driver that follows GL's conversion rule to the letter clamps them to 2^31 - 1, which the
// stand-in below does in place of the driver's query.
#include "gl/ContextMarkers.h"
#include "gl/Loader.h"

#include <kfhost/GLContext.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

using kf::gl::ContextMarkerHolds;
using kf::gl::ContextToken;
using kf::gl::GroupMarkerHolds;
using kf::gl::GroupToken;
using kf::gl::MakeContextMarker;
using kf::gl::MakeGroupMarker;

PFNGLGETVERTEXATTRIBIVPROC g_driverQuery = nullptr;

void GLAPIENTRY ClampingQuery(GLuint index, GLenum pname, GLint* params) {
    g_driverQuery(index, pname, params);
    if (pname == GL_VERTEX_ATTRIB_ARRAY_DIVISOR && *params < 0)
        *params = INT_MAX; // the value did not fit a GLint: the nearest one that does
}

// While it lives, the plug-in's divisor query clamps.
class ClampingDivisorQuery {
public:
    ClampingDivisorQuery() {
        g_driverQuery = __glewGetVertexAttribiv;
        __glewGetVertexAttribiv = ClampingQuery;
    }
    ~ClampingDivisorQuery() { __glewGetVertexAttribiv = g_driverQuery; }
};

struct MarkCase {
    uint32_t salt;
    uint64_t serial;
};

class ContextMarkersTest : public ::testing::TestWithParam<MarkCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.ok()) << context.error();
        ASSERT_TRUE(kf::gl::LoadEntryPointsOnce());
    }

    // The context's mark made with `made` holds `asked`, with the driver's query and with a clamping one.
    void ExpectContextMark(const kf::gl::MarkerToken& made, const kf::gl::MarkerToken& asked, bool holds) {
        const GLuint marker = MakeContextMarker(made);
        ASSERT_NE(marker, 0u);
        EXPECT_EQ(ContextMarkerHolds(marker, asked), holds) << "driver's query";
        {
            ClampingDivisorQuery clamping;
            EXPECT_EQ(ContextMarkerHolds(marker, asked), holds) << "clamping query";
        }
        glDeleteVertexArrays(1, &marker);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    kfhost::GLContext context;
};

TEST_P(ContextMarkersTest, ContextMarkReadsBackWhole) {
    const auto [salt, serial] = GetParam();
    ExpectContextMark(ContextToken(serial, salt), ContextToken(serial, salt), true);
}

TEST_P(ContextMarkersTest, ContextMarkRefusesAnotherCopysSalt) {
    const auto [salt, serial] = GetParam();
    ExpectContextMark(ContextToken(serial, salt), ContextToken(serial, salt ^ 1u), false);
}

TEST_P(ContextMarkersTest, GroupMarkReadsBackWhole) {
    const auto [salt, serial] = GetParam();
    const GLuint marker = MakeGroupMarker(GroupToken(serial, salt));
    ASSERT_NE(marker, 0u);
    EXPECT_TRUE(GroupMarkerHolds(marker, GroupToken(serial, salt)));
    EXPECT_FALSE(GroupMarkerHolds(marker, GroupToken(serial + 1, salt)));
    glDeleteBuffers(1, &marker);
}

INSTANTIATE_TEST_SUITE_P(SaltsAndSerials, ContextMarkersTest,
                         ::testing::Values(MarkCase{0, 1}, MarkCase{0x7FFFFFFFu, 2}, MarkCase{0x80000000u, 3},
                                           MarkCase{0xFFFFFFFFu, 4}, MarkCase{0x12345678u, 0x80000000u},
                                           MarkCase{0x9E3779B9u, 0xFFFFFFFFull + 7}));

} // namespace
