// The studio tube's lumps late in a long show: they drift by the same step every frame at any
// hour, and the hand-over from the drift formed from `time` to the one sent per octave never shows.
#include "Compare.h"

#include "shaders/LumpDrift.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using kftest::MeanDifference;
using kftest::Vec4;

constexpr int kWidth = 96, kHeight = 54;
constexpr double kFrame = 1.0 / 60;

// A tube over the whole picture: the wide blur sits on the tube's centre level everywhere, so
// only the lumps shape it. (Without the main wrapper the effect's coordinate is not set.)
const char* const kTube = R"(
void main()
{
    vec2 uv = gl_FragCoord.xy / resolution;
    fragColor = rimTube3(uv, 1.0, vec3(0.1, 0.2, 0.4), vec3(0.9, 0.8, 0.6), vec3(1.0), 0.9, 0.35, 1.0);
}
)";

class StudioLumps : public kftest::GlslTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(kftest::GlslTest::SetUp());
        program = kftest::LibraryProgramText(kTube);
    }

    // The tube as the frame driver has it drawn at `seconds` of the clock.
    std::vector<Vec4> Draw(double seconds) { return Draw(seconds, kf::LumpDriftAt(seconds)); }

    std::vector<Vec4> Draw(double seconds, const kf::LumpDrift& drift) {
        kftest::Scene scene{kWidth, kHeight, {}, {}};
        scene.uniforms["time"] = {static_cast<float>(seconds)};
        scene.uniforms["fieldTexel"] = {1.0f / 16, 1.0f / 16};
        scene.uniforms["fxLumpDriftSplit"] = {drift.split ? 1.0f : 0.0f};
        for (int octave = 0; octave < kf::kLumpOctaves; ++octave) {
            const float* o = drift.octaves[octave];
            scene.uniforms["fxLumpDrift[" + std::to_string(octave) + "]"] = {o[0], o[1], o[2], o[3]};
        }
        scene.textures = {{"maskField", rig.Constant({1, 1, 0.57f, 0.5f})}};
        std::vector<Vec4> pixels = rig.Run(program, scene);
        EXPECT_EQ(pixels.size(), size_t(kWidth) * kHeight) << "the tube program did not build";
        return pixels;
    }

    // How much the picture changes from each frame to the next, over eight frames from `start`.
    std::vector<double> FrameChanges(double start) {
        std::vector<double> changes;
        std::vector<Vec4> previous = Draw(start);
        for (int frame = 1; frame <= 8; ++frame) {
            std::vector<Vec4> next = Draw(start + frame * kFrame);
            changes.push_back(MeanDifference(previous, next));
            previous = std::move(next);
        }
        return changes;
    }

    std::string program;
};

TEST_F(StudioLumps, EveryFrameMovesTheLumpsAlikeAtAnyHour) {
    const std::vector<double> early = FrameChanges(60.0);
    const double earlyMean = std::accumulate(early.begin(), early.end(), 0.0) / early.size();
    ASSERT_GT(earlyMean, 0.0) << "the lumps move";
    // A day and a year into a show: as a float, the clock's time then steps by 1/128 s and 2 s.
    for (double start : {86400.0, 365 * 86400.0}) {
        SCOPED_TRACE(testing::Message() << start << " s into the show");
        const std::vector<double> changes = FrameChanges(start);
        for (double change : changes) {
            EXPECT_GT(change, 0.8 * earlyMean);
            EXPECT_LT(change, 1.25 * earlyMean);
        }
    }
}

// Where the drift starts to be sent split, both ways of forming it draw the same lumps, to far
// less than a frame of their motion.
TEST_F(StudioLumps, HandingTheDriftOverToTheSplitFormDoesNotShow) {
    const double at = kf::kLumpSplitSeconds + 0.37;
    const kf::LumpDrift split = kf::LumpDriftAt(at);
    ASSERT_TRUE(split.split);
    const auto fromTime = Draw(at, kf::LumpDrift{});
    const double handOver = MeanDifference(fromTime, Draw(at, split));
    const double frame = MeanDifference(fromTime, Draw(at + kFrame, kf::LumpDrift{}));
    EXPECT_LT(handOver, frame / 20);
}

TEST(LumpDrift, SplitIntoFractionsAndWholeCellsAFloatHoldsExactly) {
    EXPECT_FALSE(kf::LumpDriftAt(kf::kLumpSplitSeconds - 0.01).split);
    for (double seconds : {kf::kLumpSplitSeconds, 86400.0, 1e7, 3.2e9}) {
        SCOPED_TRACE(testing::Message() << seconds << " s");
        const kf::LumpDrift drift = kf::LumpDriftAt(seconds);
        EXPECT_TRUE(drift.split);
        for (const auto& octave : drift.octaves) {
            for (int axis = 0; axis < 2; ++axis) {
                EXPECT_GE(octave[axis], 0.0f);
                EXPECT_LT(octave[axis], 1.0f);
                EXPECT_EQ(octave[2 + axis], std::round(octave[2 + axis]));
                EXPECT_LE(std::abs(octave[2 + axis]), 32768.0f);
            }
        }
    }
}

} // namespace
