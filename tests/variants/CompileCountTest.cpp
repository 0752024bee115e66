// A VJ can move any switch in the middle of a show: every build of the main program is made when
// the instance is, so no frame ever waits for a compile. Counted at the driver's entry points,
// which the plug-in reaches through the same GLEW as this test.
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

int g_builds = 0;
PFNGLCOMPILESHADERPROC g_compile = nullptr;
PFNGLLINKPROGRAMPROC g_link = nullptr;

void GLAPIENTRY CountedCompile(GLuint shader) {
    ++g_builds;
    g_compile(shader);
}

void GLAPIENTRY CountedLink(GLuint program) {
    ++g_builds;
    g_link(program);
}

// The plug-in loads GLEW's entry points at its first instantiation, so the counters go in after it.
void CountBuilds() {
    g_compile = __glewCompileShader;
    g_link = __glewLinkProgram;
    __glewCompileShader = CountedCompile;
    __glewLinkProgram = CountedLink;
}

void StopCounting() {
    __glewCompileShader = g_compile;
    __glewLinkProgram = g_link;
}

struct Sizes {
    uint32_t width, height;
};

bool DrawFrame(kfhost::HostInstance& instance, Sizes size, double& hostTime) {
    kfhost::Texture input = kfhost::createTextureRGBA8(size.width, size.height, nullptr);
    kfhost::Framebuffer output = kfhost::createFramebuffer(size.width, size.height);
    instance.setTime(hostTime += 1.0 / 30.0);
    return instance.resize(size.width, size.height) && instance.processFrame(input.asInput(), output.fbo);
}

TEST(MainBuilds, NoFrameCompilesWhateverTheSwitchesDo) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    const Sizes small{64, 36};
    kfhost::HostInstance first(library);
    ASSERT_TRUE(first.instantiate(small.width, small.height));
    ASSERT_TRUE(first.deinstantiate()); // the last instance gone, its programs are freed

    CountBuilds();
    auto instance = std::make_unique<kfhost::HostInstance>(library);
    const bool made = instance->instantiate(small.width, small.height);
    const int atInstantiation = g_builds;
    g_builds = 0;
    double hostTime = 1.0;
    // Above 4 million pixels the frame low-passes the inertia in its field pass: a build of its own.
    const Sizes big{2001, 2000};
    bool framesDrawn = made;
    for (float studio : {0.0f, 0.8f})
        for (float volume : {0.0f, 0.7f})
            for (float inertia : {0.0f, 1.5f, 0.0f}) {
                instance->setParameter("Studio_3D", studio);
                instance->setParameter("Volume_3D", volume);
                instance->setParameter("Inertia", inertia);
                framesDrawn = framesDrawn && DrawFrame(*instance, small, hostTime);
            }
    instance->setParameter("Inertia", 1.0f);
    framesDrawn = framesDrawn && DrawFrame(*instance, big, hostTime) && DrawFrame(*instance, small, hostTime);
    const int inFrames = g_builds;
    StopCounting();
    instance.reset();

    ASSERT_TRUE(made);
    EXPECT_TRUE(framesDrawn);
    EXPECT_GT(atInstantiation, 0) << "the counters saw no build at all";
    EXPECT_EQ(inFrames, 0);
}

} // namespace
