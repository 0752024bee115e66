// Headless EGL contexts: version, profile, renderer, several contexts in one process.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include "kfhost/GLContext.h"

namespace {

TEST(GLContext, CreatesCore41OrLaterWithRenderer) {
    kfhost::GLContext ctx;
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    EXPECT_TRUE(ctx.isCurrent());
    EXPECT_TRUE(ctx.majorVersion() > 4 || (ctx.majorVersion() == 4 && ctx.minorVersion() >= 1))
        << ctx.versionString();
    EXPECT_TRUE(ctx.coreProfile());
    EXPECT_NE(ctx.versionString().find("Core Profile"), std::string::npos) << ctx.versionString();
    EXPECT_FALSE(ctx.rendererString().empty());
    std::printf("GL %s on %s\n", ctx.versionString().c_str(), ctx.rendererString().c_str());
    // Entry points loaded by GLEW work: a framebuffer can be made.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    EXPECT_NE(fbo, 0u);
    glDeleteFramebuffers(1, &fbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLContext, TwoContextsAreDistinctAndSwitchable) {
    kfhost::GLContext a;
    ASSERT_TRUE(a.ok()) << a.error();
    kfhost::GLContext b;
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_NE(a.handle(), b.handle());
    EXPECT_TRUE(b.isCurrent());
    EXPECT_FALSE(a.isCurrent());

    // Objects are per context (no share group): a texture made on A is unknown on B.
    ASSERT_TRUE(a.makeCurrent());
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glIsTexture(tex), GL_TRUE);
    ASSERT_TRUE(b.makeCurrent());
    EXPECT_EQ(glIsTexture(tex), GL_FALSE);
    ASSERT_TRUE(a.makeCurrent());
    glDeleteTextures(1, &tex);
}

TEST(GLContext, DestroyingOneLeavesTheOtherUsable) {
    kfhost::GLContext a;
    ASSERT_TRUE(a.ok()) << a.error();
    {
        kfhost::GLContext b;
        ASSERT_TRUE(b.ok()) << b.error();
    }
    ASSERT_TRUE(a.makeCurrent()) << a.error();
    GLuint tex = 0;
    glGenTextures(1, &tex);
    EXPECT_NE(tex, 0u);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // And a fresh context after all others are gone still works.
}

TEST(GLContext, NewContextAfterAllAreDestroyed) {
    {
        kfhost::GLContext a;
        ASSERT_TRUE(a.ok()) << a.error();
    }
    kfhost::GLContext b;
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_FALSE(b.rendererString().empty());
}

} // namespace
