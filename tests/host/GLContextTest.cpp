// Headless EGL contexts: version, profile, renderer, several contexts in one process, device choice.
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

// Mesa lists its software renderer among the EGL devices: a context made on it runs llvmpipe, as the
// default context does on a machine without a GPU.
TEST(GLContext, SoftwareDeviceIsListedAndGivesAContext) {
#ifdef _WIN32
    GTEST_SKIP() << "WGL has no device enumeration: the context runs on the display's GPU";
#endif
    std::string error;
    const std::vector<kfhost::GLDevice> devices = kfhost::listGLDevices(&error);
    ASSERT_FALSE(devices.empty()) << error;
    const kfhost::GLDevice* software = nullptr;
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].index, int(i));
        if (devices[i].software && !software)
            software = &devices[i];
    }
    ASSERT_NE(software, nullptr) << "Mesa's software device";
    kfhost::GLContext::Options options;
    options.device = software->index;
    kfhost::GLContext ctx(options);
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    EXPECT_TRUE(ctx.isCurrent());
    EXPECT_TRUE(ctx.coreProfile());
    EXPECT_NE(ctx.rendererString().find("llvmpipe"), std::string::npos) << ctx.rendererString();
    kfhost::GLContext defaultContext;
    ASSERT_TRUE(defaultContext.ok()) << defaultContext.error();
    EXPECT_EQ(defaultContext.rendererString(), ctx.rendererString());
}

TEST(GLContext, DeviceOutsideTheListIsAClearError) {
#ifdef _WIN32
    GTEST_SKIP() << "WGL has no device enumeration: the context runs on the display's GPU";
#endif
    const size_t count = kfhost::listGLDevices().size();
    for (int device : {int(count), 99, -7}) {
        kfhost::GLContext::Options options;
        options.device = device;
        kfhost::GLContext ctx(options);
        EXPECT_FALSE(ctx.ok()) << device;
        EXPECT_EQ(ctx.error().rfind("no GL device " + std::to_string(device) + ": the EGL driver lists", 0),
                  0u)
            << ctx.error();
    }
    kfhost::GLContext after;
    EXPECT_TRUE(after.ok()) << after.error();
}

} // namespace
