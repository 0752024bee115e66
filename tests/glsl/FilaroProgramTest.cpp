// The complete main program of Filaro, as the kit compiles it at instantiation, on the driver; the
// reference compiler's check of every program text is ReferenceCompilerTest.cpp.
#include "Compare.h"

#include "glsl/Filaro.glsl.h"

namespace {

std::string FilaroProgramText() {
    return kftest::MainProgramText({kf::glsl::Filaro, /*make3D=*/true});
}

using FilaroOnTheDriver = kftest::GlslTest;

TEST_F(FilaroOnTheDriver, CompilesAndLinks) {
    EXPECT_EQ(rig.Run(FilaroProgramText(), {4, 4, {}, {}}).size(), 16u) << "see the driver's message above";
}

TEST(FilaroProgram, LeavesBodyInertiaToTheFramework) {
    EXPECT_TRUE(kf::UsesGenericInertia(kf::glsl::Filaro))
        << "the source must never mention the body's velocity or inertia, not even in a comment";
}

} // namespace
