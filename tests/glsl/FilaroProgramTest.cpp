// The complete main program of Filaro, as the kit compiles it at instantiation: on the driver, and
// through a reference compiler held to GLSL 4.10 so that nothing newer slips past Mesa's newer one.
#include "Compare.h"

#include "glsl/Filaro.glsl.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

std::string FilaroProgram() {
    return kftest::MainProgramText({kf::glsl::Filaro, /*make3D=*/true});
}

// True when glslangValidator accepts the text as a GLSL 4.10 fragment stage.
bool ValidatesAsGlsl410(const std::string& text, std::string* output) {
    char folder[] = "/tmp/kf-glslang-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string source = std::string(folder) + "/program.frag";
    const std::string log = std::string(folder) + "/log.txt";
    std::ofstream(source) << text;
    const std::string command =
        std::string(KF_GLSLANG_VALIDATOR) + " -S frag " + source + " > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(source.c_str());
    std::remove(log.c_str());
    rmdir(folder);
    return status == 0;
}

TEST(FilaroProgram, CompilesAndLinksOnTheDriver) {
    kftest::GlslRig rig;
    ASSERT_TRUE(rig.ok()) << rig.error();
    EXPECT_EQ(rig.Run(FilaroProgram(), {4, 4, {}, {}}).size(), 16u) << "see the driver's message above";
}

TEST(FilaroProgram, IsValidGlsl410ForAReferenceCompiler) {
    std::string output;
    EXPECT_TRUE(ValidatesAsGlsl410(FilaroProgram(), &output)) << output;
}

// The check above must be able to fail: the same text with a construct GLSL 4.10 lacks (a line
// continuation, which came with 4.20) is refused.
TEST(FilaroProgram, ReferenceCompilerRefusesWhat410Lacks) {
    std::string output;
    EXPECT_FALSE(ValidatesAsGlsl410(FilaroProgram() + "#define KF_LATER 1 + \\\n 2\n", &output));
}

TEST(FilaroProgram, LeavesBodyInertiaToTheFramework) {
    EXPECT_TRUE(kf::UsesGenericInertia(kf::glsl::Filaro))
        << "the source must never mention the body's velocity or inertia, not even in a comment";
}

} // namespace
