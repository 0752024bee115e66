// A VJ can move any parameter in the middle of a show: every program a frame can draw with (each
// build of the main program, the upscale, the reveal, the debris layer) is made ahead of need, so
// no frame waits for a compile. Under FX_WAIT_BUILDS, as here, the instance is made with them all. Counted at the driver's entry points, which the
// plug-in reaches through the same GLEW as this test.
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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

// Every value a parameter takes in the sweep; the sweep draws one frame per combination.
using Axis = std::pair<std::string, std::vector<float>>;

std::vector<float> Options(int count) {
    std::vector<float> options;
    for (int option = 0; option < count; ++option)
        options.push_back(float(option));
    return options;
}

// Frames for every combination of the axes from `axis` on, the later axes moving fastest.
bool DrawEveryCombination(kfhost::HostInstance& instance, const std::vector<Axis>& axes, size_t axis,
                          double& hostTime) {
    if (axis == axes.size())
        return DrawFrame(instance, {64, 36}, hostTime);
    for (float value : axes[axis].second)
        if (!instance.setParameter(axes[axis].first, value) ||
            !DrawEveryCombination(instance, axes, axis + 1, hostTime))
            return false;
    return true;
}

struct Sweep {
    const char* name;
    const char* library;
    std::vector<Axis> axes;
};

// Render_Scale "Full" draws into the host's framebuffer, "50%" into a scaled target and upscales;
// a Material other than "None" (with the default Debris above 0) hands the frame to the debris layer.
const Sweep kSweeps[] = {
    {"Filaro",
     KF_PLUGIN_PATH,
     {{"Studio_3D", {0.0f, 0.8f}},
      {"Volume_3D", {0.0f, 0.7f}},
      {"Inertia", {0.0f, 1.5f}},
      {"Render_Scale", {1.0f, 3.0f}},
      {"Material", Options(12)}}},
    {"RevealEffect",
     KF_PROBE_PATH,
     {{"Motion_Mode", {0.0f, 1.0f}},
      {"Motion", {0.0f, 1.0f}},
      {"Render_Scale", {1.0f, 3.0f}},
      {"Material", {0.0f, 1.0f, 9.0f}}}},
};

void PrintTo(const Sweep& sweep, std::ostream* out) {
    *out << sweep.name;
}

class CompileCount : public ::testing::TestWithParam<Sweep> {};

TEST_P(CompileCount, NoFrameCompilesWhateverTheParametersDo) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(GetParam().library);
    ASSERT_TRUE(library.ok()) << library.error();
    kfhost::HostInstance first(library);
    ASSERT_TRUE(first.instantiate(64, 36));
    ASSERT_TRUE(first.deinstantiate()); // the last instance gone, its programs are freed

    CountBuilds();
    auto instance = std::make_unique<kfhost::HostInstance>(library);
    const bool made = instance->instantiate(64, 36);
    const int atInstantiation = g_builds;
    g_builds = 0;
    double hostTime = 1.0;
    bool framesDrawn = made && DrawEveryCombination(*instance, GetParam().axes, 0, hostTime);
    // Above 4 million rendered pixels the frame low-passes the inertia in its field pass: a program
    // of its own.
    framesDrawn = framesDrawn && instance->setParameter("Render_Scale", 1.0f) &&
                  instance->setParameter("Material", 0.0f) && DrawFrame(*instance, {2001, 2000}, hostTime);
    const int inFrames = g_builds;
    StopCounting();
    instance.reset();

    ASSERT_TRUE(made);
    EXPECT_TRUE(framesDrawn);
    EXPECT_GT(atInstantiation, 0) << "the counters saw no build at all";
    EXPECT_EQ(inFrames, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, CompileCount, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return info.param.name; });

} // namespace
