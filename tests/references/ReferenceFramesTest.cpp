// Whole frames of two moving clips through plugMain, compared with the pictures recorded before the
// framework's passes were made faster: every pixel within 1/255 but for a handful. With
// KF_RECORD_REFERENCES set the pictures are written as the new record instead.
#include "MovingClips.h"

#include <kfhost/GLContext.h>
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
const bool kRecord = std::getenv("KF_RECORD_REFERENCES") != nullptr;
constexpr int kComparedFrames[] = {20, 59};
constexpr int kHandfulOfPixels = 8;

struct FrameCase {
    const char* name;
    const char* clip;
    uint32_t width, height; // of the output
    std::vector<std::pair<std::string, float>> settings;
};

std::string PrintName(const ::testing::TestParamInfo<FrameCase>& info) {
    return info.param.name;
}

class ReferenceFramesTest : public ::testing::TestWithParam<FrameCase> {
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

    void Check(const std::string& path, const kfhost::Framebuffer& output) {
        std::vector<uint8_t> now = kfhost::readPixelsRGBA8(output);
        if (kRecord) {
            EXPECT_TRUE(kfhost::writePng(path, output.width, output.height, now, true)) << path;
            return;
        }
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> reference;
        std::string error;
        ASSERT_TRUE(kfhost::readPng(path, width, height, reference, true, &error)) << error;
        ASSERT_EQ(width, output.width);
        ASSERT_EQ(height, output.height);
        int beyond = 0, differing = 0, largest = 0;
        for (size_t pixel = 0; pixel < now.size() / 4; ++pixel) {
            int gap = 0;
            for (size_t c = 0; c < 4; ++c)
                gap = std::max(gap, std::abs(int(now[pixel * 4 + c]) - int(reference[pixel * 4 + c])));
            beyond += gap > 1 ? 1 : 0;
            differing += gap > 0 ? 1 : 0;
            largest = std::max(largest, gap);
        }
        EXPECT_LE(beyond, kHandfulOfPixels) << path << ": largest difference " << largest << "/255";
        std::printf("%s: %d pixels differ, %d by more than 1/255, largest %d/255\n", path.c_str(), differing,
                    beyond, largest);
    }

    kfhost::GLContext context;
    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

TEST_P(ReferenceFramesTest, FramesMatchTheRecord) {
    ASSERT_TRUE(kDemoClock);
    ASSERT_TRUE(context.ok()) << context.error();
    ASSERT_TRUE(library.ok()) << library.error();
    const FrameCase& c = GetParam();
    auto clip = Clip(c);
    ASSERT_TRUE(clip);
    kfhost::HostInstance instance(library);
    ASSERT_TRUE(instance.instantiate(c.width, c.height));
    for (const auto& [name, value] : c.settings)
        ASSERT_TRUE(instance.setParameter(name, value)) << name;
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(clip->Frame(0, pixels));
    kfhost::Texture input = kfhost::createTextureRGBA8(clip->Width(), clip->Height(), pixels.data());
    kfhost::Framebuffer output = kfhost::createFramebuffer(c.width, c.height);
    size_t compared = 0;
    for (int index = 0; index < kftest::kClipFrames; ++index) {
        ASSERT_TRUE(clip->Frame(index, pixels)) << "frame " << index;
        kfhost::updateTextureRGBA8(input, pixels.data());
        ASSERT_TRUE(instance.setTime(index * kftest::kHostStep));
        kfhost::clearFramebuffer(output, 0, 0, 0, 0);
        ASSERT_TRUE(instance.processFrame(input.asInput(), output.fbo)) << "frame " << index;
        if (compared == std::size(kComparedFrames) || index != kComparedFrames[compared])
            continue;
        ++compared;
        Check(std::string(KF_REFERENCE_DIR) + "/" + c.name + "-" + std::to_string(index) + ".png", output);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

const std::pair<std::string, float> kPersonStudioVolume[] = {
    {"Scope", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}};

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
