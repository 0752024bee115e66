// Whole frames of two moving clips through plugMain, compared with the pictures recorded before the
// framework's passes were made faster: every pixel within 1/255 but for a handful. Each picture also shows
// strands near the clip's motion and leaves its still parts alone, record or not.
#include "MovingClips.h"
#include "Records.h"
#include "StrandCheck.h"

#include <GLTest.h>

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/Png.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The effect's clock follows the host's time, so every run draws the same strands.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;
// In ascending order, each below kClipFrames and at least 1, because the strand check also needs
// the frame before.
constexpr int kComparedFrames[] = {20, 59};
constexpr int kHandfulOfPixels = 8;
// The clip's frames that say where it has lately moved, and how far from that motion strands may reach.
constexpr size_t kRecentFrames = 8;
constexpr int kStrandReach = 12;

struct FrameCase {
    const char* name;
    const char* clip;
    // The figure is drawn at this size; the footage keeps its own and is resized only for the
    // strand check.
    uint32_t width, height; // of the output
    std::vector<std::pair<std::string, float>> settings;
};

// GoogleTest accepts only letters, digits and underscores in these names and wants each to be
// unique, so the case names keep to that.
std::string PrintName(const ::testing::TestParamInfo<FrameCase>& info) {
    return info.param.name;
}

class ReferenceFramesTest : public kftest::GLTest, public ::testing::WithParamInterface<FrameCase> {
protected:
    std::unique_ptr<kftest::MovingClip> Clip(const FrameCase& c) {
        if (std::string(c.clip) == "figure")
            return kftest::DemoFigure(c.width, c.height);
        std::string error;
        auto clip = kftest::Footage(KF_FOOTAGE_PATH, error);
        if (!clip)
            ADD_FAILURE() << KF_FOOTAGE_PATH << ": " << error;
        return clip;
    }

    // A fixture member, so each test makes its own. The plugin instance is a local of the test
    // body and is gone before the library.
    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

TEST_P(ReferenceFramesTest, FramesMatchTheRecord) {
    // The variable is set while the globals are initialised, before the fixture loads the plugin;
    // this only confirms that setting it worked.
    ASSERT_TRUE(kDemoClock);
    ASSERT_TRUE(library.ok()) << library.error();
    const FrameCase& c = GetParam();
    auto clip = Clip(c);
    ASSERT_TRUE(clip);
    kfhost::HostInstance instance(library);
    ASSERT_TRUE(instance.instantiate(c.width, c.height));
    // Set before the first frame, so all 60 frames run with the same settings and no change falls
    // within the recorded history.
    for (const auto& [name, value] : c.settings)
        ASSERT_TRUE(instance.setParameter(name, value)) << name;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(clip->Frame(0, pixels));
    kfhost::Texture input = kfhost::createTextureRGBA8(clip->Width(), clip->Height(), pixels.data());
    kfhost::Framebuffer output = kfhost::createFramebuffer(c.width, c.height);
    const kftest::RecordFolder records = kftest::SuiteRecords();
    std::vector<std::vector<uint8_t>> recent; // the input at the output's size
    std::vector<uint8_t> outputBefore;
    size_t compared = 0;
    for (int index = 0; index < kftest::kClipFrames; ++index) {
        ASSERT_TRUE(clip->Frame(index, pixels)) << "frame " << index;
        recent.push_back(kftest::Resized(pixels, clip->Width(), clip->Height(), c.width, c.height));
        // Keeps a sliding window of eight inputs: at frame 20 it holds frames 13 to 20, at frame
        // 59 frames 52 to 59.
        if (recent.size() > kRecentFrames)
            recent.erase(recent.begin());
        kfhost::updateTextureRGBA8(input, pixels.data());
        ASSERT_TRUE(instance.setTime(index * kftest::kHostStep));
        // Nothing of the previous picture stays in the output, so what is read back comes from
        // this frame's call alone.
        kfhost::clearFramebuffer(output, 0, 0, 0, 0);
        ASSERT_TRUE(instance.processFrame(input.asInput(), output.fbo)) << "frame " << index;
        // Read back on every frame, not just the compared ones, since the strand check needs the
        // output of the frame before.
        std::vector<uint8_t> now = kfhost::readPixelsRGBA8(output);
        if (compared < std::size(kComparedFrames) && index == kComparedFrames[compared]) {
            ++compared;
            const std::string name = std::string(c.name) + "-" + std::to_string(index) + ".png";
            records.Check(name, output.width, output.height, now, kHandfulOfPixels);
            // Two outputs are paired with the inputs of the same two frames, the earlier one
            // first, and the whole window tells where the clip has moved. This runs while
            // recording too, so a picture with stray strands is noticed before it is kept.
            kftest::ExpectStrandsOnlyNearMotion(
                kftest::MeasureStrands({outputBefore, now}, {recent[recent.size() - 2], recent.back()},
                                       kftest::MovedPixels(recent), output.width, output.height, kStrandReach),
                name);
        }
        // Has to come last in the loop, as `now` is empty after the move.
        outputBefore = std::move(now);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Fails when a listed frame is out of order or past the clip's end, which the loop would
    // otherwise pass over silently.
    EXPECT_EQ(compared, std::size(kComparedFrames)) << "frames named but never drawn";
    if (kftest::Recording())
        GTEST_SKIP() << "recorded, not compared";
}

// Shared by both person_studio cases, so their settings can't drift apart.
const std::pair<std::string, float> kPersonStudioVolume[] = {
    {"Scope", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}};

// An empty settings list leaves the plugin at its defaults. Each clip runs once that way and once
// with the list above, and the first name also begins the picture's file name, as in
// "figure_defaults-20.png".
INSTANTIATE_TEST_SUITE_P(
    Clips, ReferenceFramesTest,
    ::testing::Values(FrameCase{"figure_defaults", "figure", 256, 144, {}},
                      FrameCase{"figure_person_studio",
                                "figure",
                                256,
                                144,
                                {std::begin(kPersonStudioVolume), std::end(kPersonStudioVolume)}},
                      FrameCase{"footage_defaults", "footage", 192, 144, {}},
                      FrameCase{"footage_person_studio",
                                "footage",
                                192,
                                144,
                                {std::begin(kPersonStudioVolume), std::end(kPersonStudioVolume)}}),
    PrintName);

} // namespace
