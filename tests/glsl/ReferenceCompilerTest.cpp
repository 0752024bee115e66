// Every program text the plug-in hands the driver, held to GLSL 4.10 by a reference compiler, so that
// nothing a newer driver accepts slips past: each main build, each framework pass, the debris programs
// and the vertex stages. The texts are taken where they reach the driver, from Filaro and from the probe
// effect, which switches on the pre, state and echo passes, while frames reach every lazily built program.
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// True when glslangValidator accepts the text as a GLSL 4.10 stage ("vert" or "frag").
bool ValidatesAsGlsl410(const std::string& text, const std::string& stage, std::string* output) {
    char folder[] = "/tmp/kf-glslang-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string source = std::string(folder) + "/program." + stage;
    const std::string log = std::string(folder) + "/log.txt";
    std::ofstream(source) << text;
    const std::string command =
        std::string(KF_GLSLANG_VALIDATOR) + " -S " + stage + " " + source + " > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(source.c_str());
    std::remove(log.c_str());
    rmdir(folder);
    return status == 0;
}

// (stage, text) of every shader the plug-in gave the driver while the capture was on.
std::set<std::pair<std::string, std::string>> g_texts;
PFNGLSHADERSOURCEPROC g_driverSource = nullptr;

void GLAPIENTRY CapturedSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                               const GLint* lengths) {
    std::string text;
    for (GLsizei i = 0; i < count; ++i)
        text += lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i]))
                                           : std::string(strings[i]);
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    g_texts.insert({type == GL_VERTEX_SHADER ? "vert" : "frag", text});
    g_driverSource(shader, count, strings, lengths);
}

// One frame at the given parameter values, kept for the frames after it.
struct Setting {
    std::vector<std::pair<const char*, float>> values;
    uint32_t width = 64, height = 36;
};

struct Effect {
    const char* name;
    const char* library;
    std::vector<Setting> settings;
};

// Render_Scale 3 draws at 50 % and upscales; a Material other than "None" draws the debris layer; Studio_3D
// and Volume_3D at 0 pick other main builds; above 4 million pixels the inertia is low-passed; Motion_Mode
// 1 is the probe's motion reveal.
const Effect kEffects[] = {
    {"Filaro",
     KF_PLUGIN_PATH,
     {{{{"Studio_3D", 0.0f}, {"Volume_3D", 0.0f}}},
      {{{"Studio_3D", 0.8f}}},
      {{{"Volume_3D", 0.7f}, {"Render_Scale", 3.0f}, {"Material", 9.0f}}},
      {{{"Render_Scale", 1.0f}, {"Material", 0.0f}}, 2001, 2000}}},
    {"Probe", KF_PROBE_PATH, {{{{"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}, {"Material", 9.0f}}}}},
};

bool DrawFrame(kfhost::HostInstance& instance, uint32_t width, uint32_t height, double& hostTime) {
    kfhost::Texture input = kfhost::createTextureRGBA8(width, height, nullptr);
    kfhost::Framebuffer output = kfhost::createFramebuffer(width, height);
    instance.setTime(hostTime += 1.0 / 30.0);
    return instance.resize(width, height) && instance.processFrame(input.asInput(), output.fbo);
}

// Draws each setting, then small frames until ten in a row bring no new text: programs built after
// the instance was made are built by then.
void CaptureTexts(const Effect& effect) {
    kfhost::PluginLibrary library(effect.library);
    ASSERT_TRUE(library.ok()) << library.error();
    kfhost::HostInstance loader(library);
    ASSERT_TRUE(loader.instantiate(64, 36)); // loads GLEW's pointers, which the capture then replaces
    ASSERT_TRUE(loader.deinstantiate());     // and frees its programs, so the next instance builds them
    g_driverSource = __glewShaderSource;
    __glewShaderSource = CapturedSource;
    kfhost::HostInstance instance(library);
    ASSERT_TRUE(instance.instantiate(64, 36));
    double hostTime = 1.0;
    for (const Setting& setting : effect.settings) {
        for (const auto& [name, value] : setting.values)
            ASSERT_TRUE(instance.setParameter(name, value)) << name;
        ASSERT_TRUE(DrawFrame(instance, setting.width, setting.height, hostTime));
    }
    for (int quiet = 0, frames = 0; quiet < 10 && frames < 300; ++frames) {
        const size_t known = g_texts.size();
        ASSERT_TRUE(DrawFrame(instance, 64, 36, hostTime));
        quiet = g_texts.size() == known ? quiet + 1 : 0;
    }
    __glewShaderSource = g_driverSource;
}

class ReferenceCompiler : public ::testing::TestWithParam<Effect> {};

TEST_P(ReferenceCompiler, AcceptsEveryProgramTextAsGlsl410) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    CaptureTexts(GetParam());
    std::set<std::string> stages;
    for (const auto& [stage, text] : g_texts) {
        std::string output;
        EXPECT_TRUE(ValidatesAsGlsl410(text, stage, &output)) << stage << " stage:\n"
                                                              << output << "\n"
                                                              << text;
        stages.insert(stage);
    }
    EXPECT_EQ(stages, (std::set<std::string>{"frag", "vert"}));
    std::printf("%zu texts checked\n", g_texts.size());
}

INSTANTIATE_TEST_SUITE_P(Effects, ReferenceCompiler, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<Effect>& info) { return info.param.name; });

// The check must be able to fail: a construct GLSL 4.10 lacks (a line continuation, which came with 4.20)
// is refused.
TEST(ReferenceCompilerCheck, RefusesWhat410Lacks) {
    std::string output;
    EXPECT_TRUE(ValidatesAsGlsl410("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", "frag",
                                   &output))
        << output;
    EXPECT_FALSE(ValidatesAsGlsl410(
        "#version 410 core\n#define KF_LATER 1 + \\\n 2\nout vec4 c;\nvoid main() { c = vec4(KF_LATER); }\n",
        "frag", &output));
}

} // namespace
