// The look late in a long show: its time arrives reduced below one period, with the dash lattice
// shifted by the cells the reduction took away. It must draw what the whole time draws, or the
// reduction would show as a jump.
#include "Compare.h"

#include "glsl/Filaro.glsl.h"
#include "plugin/LookTime.h"
#include "shaders/NoiseLattice.h"

#include <algorithm>
#include <cmath>

namespace {

using kftest::MeanDifference;
using kftest::Vec4;

constexpr int kWidth = 96, kHeight = 54;

class LongShow : public kftest::GlslTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kftest::GlslTest::SetUp());
        program = kftest::MainProgramText({kf::glsl::Filaro, /*make3D=*/true});
        std::vector<float> grey;
        for (int i = 0; i < kWidth * kHeight; ++i)
            kftest::Append(grey, {0.5f, 0.5f, 0.5f, 1.0f});
        input = rig.Texture(kWidth, kHeight, grey);
    }

    // The strands everywhere (full motion history), at the look's time and dash lattice shift.
    std::vector<Vec4> Draw(float lookTime, float cellsX, float cellsY) {
        kftest::Scene scene{kWidth, kHeight, {}, {}};
        for (const auto& [name, value] : std::map<std::string, float>{{"Density", 32},
                                                                      {"Width", 0.3f},
                                                                      {"Glow", 0.5f},
                                                                      {"Desat", 0.9f},
                                                                      {"Speed", 1},
                                                                      {"Dash", 0.7f},
                                                                      {"Volume_3D", 0},
                                                                      {"Mix", 1},
                                                                      {"Studio_3D", 0},
                                                                      {"Inertia", 1}})
            scene.uniforms[name] = {value};
        scene.uniforms["maxUV"] = {1, 1};
        scene.uniforms["lookTime"] = {lookTime};
        scene.uniforms["lookDashCells"] = {cellsX, cellsY};
        scene.textures = {{"inputTexture", input},
                          {"motionField", rig.Constant({1, 0, 0.5f, 1})},
                          {"physField", rig.Constant({})},
                          {"maskField", rig.Constant({1, 1, 1, 0.5f})}};
        std::vector<Vec4> pixels = rig.Run(program, scene);
        EXPECT_EQ(pixels.size(), size_t(kWidth) * kHeight) << "the Filaro program did not build";
        return pixels;
    }

    std::string program;
    unsigned input = 0;
};

// At Speed 1 a frame of a 60 Hz show moves t by 1/60: the reduction must change the picture far
// less than that, or it would show as a jump. (Drawn from the whole t, the picture is itself only
// as precise as a float near 17340 allows, which is what the small difference measures.)
TEST_F(LongShow, ReducingTheTimeChangesThePictureFarLessThanAFrameOfMotion) {
    for (double t : {kf::kLookPeriod + 0.3, 3 * kf::kLookPeriod + 5.7, -kf::kLookPeriod - 2.1}) {
        SCOPED_TRACE(testing::Message() << "t = " << t);
        const kf::LookTime reduced = kf::ReduceLookTime(t, 1.0f);
        ASSERT_LT(std::abs(reduced.time), kf::kLookPeriod);
        const auto whole = Draw(static_cast<float>(t), 0, 0);
        const double jump =
            MeanDifference(whole, Draw(reduced.time, reduced.dashCells[0], reduced.dashCells[1]));
        const double frame = MeanDifference(whole, Draw(static_cast<float>(t + 1.0 / 60), 0, 0));
        EXPECT_LT(jump, frame / 4);
    }
}

// The dash lattice repeats every kNoiseLatticePeriod cells, which is what lets the cells be sent
// reduced below it: shifted by whole periods, in either direction, the picture is the same.
TEST_F(LongShow, TheDashLatticeRepeatsAfterItsPeriod) {
    const float period = static_cast<float>(kf::kNoiseLatticePeriod);
    const auto reference = Draw(1234.5f, -12494, 4530);
    for (const auto& [cellsX, cellsY] : {std::pair{-12494 + period, 4530.0f},
                                         {-12494.0f, 4530 - period},
                                         {-12494 - period, 4530 + period}}) {
        SCOPED_TRACE(testing::Message() << "cells " << cellsX << ", " << cellsY);
        EXPECT_EQ(Draw(1234.5f, cellsX, cellsY), reference);
    }
}

} // namespace
