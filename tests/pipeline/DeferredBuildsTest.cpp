// Programs that only some settings draw with (the other main builds, the upscale, the debris layer)
// are made in the frames after instantiation, a few a frame. Until a program is made its frames show
// what is made: the effect as it was, never a black or half-drawn picture. With FX_WAIT_BUILDS the
// instance is made with every program, as renders and recorded pictures want.
#include "MovingSquare.h"

#include <FailingLink.h>
#include <GLTest.h>

#include <kfhost/GLCensus.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The look's clock follows host time, so two instances fed the same frames draw the same pictures.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

constexpr int kFrames = 40;

using Settings = std::vector<std::pair<std::string, float>>;
using Picture = std::vector<uint8_t>;

// The settings from the first frame, and those a VJ switches to before frame `switchAt`. Frame 1 is
// the last before the queue makes anything: a switch at a later frame may find its build already made
// (with the driver's shader cache warm every build is quick, and several go in one frame).
struct Change {
    const char* name;
    Settings base;
    Settings switched;
    int switchAt;
    // The debris layer starts its pieces when it starts drawing, some frames before the first shows:
    // its frames can only be compared before the changeover.
    bool startsUnseen = false;
};

// Sparks tear off the lit square, the person a luma key finds; the debris layer's programs are made
// together.
const Settings kPerson = {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.5f}};
const Change kChanges[] = {
    {"Studio3D", {}, {{"Studio_3D", 0.8f}, {"Volume_3D", 0.7f}}, 1},
    {"Upscale", {}, {{"Render_Scale", 3.0f}}, 1},
    {"Sparks", kPerson, {{"Material", 9.0f}}, 1, true},
    {"ASavedShowsStudio3D", {}, {{"Studio_3D", 0.8f}, {"Volume_3D", 0.7f}}, 0},
};

class DeferredBuilds : public kftest::GLTest {
protected:
    void SetUp() override {
        kftest::GLTest::SetUp();
        ASSERT_TRUE(kDemoClock);
        ASSERT_TRUE(library.ok()) << library.error();
        input = kfhost::createTextureRGBA8(kClip.width, kClip.height, nullptr);
        output = kfhost::createFramebuffer(kClip.width, kClip.height);
    }

    void TearDown() override {
        input.reset();
        output.reset();
        kftest::GLTest::TearDown();
    }

    // The switch is read when an instance is made.
    std::unique_ptr<kfhost::HostInstance> Instantiate(bool waitForBuilds, const Settings& settings) {
        waitForBuilds ? setenv("FX_WAIT_BUILDS", "", 1) : unsetenv("FX_WAIT_BUILDS");
        auto instance = std::make_unique<kfhost::HostInstance>(library);
        if (!instance->instantiate(kClip.width, kClip.height))
            return nullptr;
        for (const auto& [name, value] : settings)
            if (!instance->setParameter(name, value))
                return nullptr;
        return instance;
    }

    // Every frame of the clip, with `switched` set before frame `switchAt`.
    std::vector<Picture> Run(bool waitForBuilds, const Settings& base, const Settings& switched = {},
                             int switchAt = kFrames) {
        std::vector<Picture> pictures;
        auto instance = Instantiate(waitForBuilds, base);
        EXPECT_TRUE(instance);
        for (int frame = 0; instance && frame < kFrames; ++frame) {
            for (const auto& [name, value] : switched) {
                if (frame == switchAt) {
                    EXPECT_TRUE(instance->setParameter(name, value));
                }
            }
            pictures.push_back(Draw(*instance, frame));
        }
        return pictures;
    }

    Picture Draw(kfhost::HostInstance& instance, int frame) {
        const double seconds = frame / 30.0;
        kfhost::updateTextureRGBA8(input, kClip.PictureAt(seconds).data());
        EXPECT_TRUE(instance.setTime(seconds));
        EXPECT_TRUE(instance.processFrame(input.asInput(), output.fbo)) << "frame " << frame;
        return kfhost::readPixelsRGBA8(output);
    }

    static int LivePrograms() { return kfhost::takeGLObjectCensus().programs; }

    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
    kfhard::SquarePath kClip;
    kfhost::Texture input;
    kfhost::Framebuffer output;
};

bool Black(const Picture& picture) {
    for (size_t i = 0; i < picture.size(); i += 4)
        if (picture[i] | picture[i + 1] | picture[i + 2])
            return false;
    return true;
}

TEST_F(DeferredBuilds, InstantiationMakesOnlyWhatTheFirstFrameDrawsAndLaterFramesMakeTheRest) {
    const int before = LivePrograms();
    auto instance = Instantiate(false, {});
    ASSERT_TRUE(instance);
    const int atInstantiation = LivePrograms() - before;
    for (int frame = 0; frame < 40; ++frame)
        Draw(*instance, frame);
    const int made = LivePrograms() - before;
    for (int frame = 40; frame < 50; ++frame)
        Draw(*instance, frame);
    EXPECT_EQ(LivePrograms() - before, made) << "the queue drains";
    // Three more main builds, the upscale, and the debris layer's three passes and ten render builds.
    EXPECT_EQ(made - atInstantiation, 3 + 1 + 13) << atInstantiation << " programs at instantiation";
}

class Changeover : public DeferredBuilds, public ::testing::WithParamInterface<Change> {};

// A switch shows from the first frame after its programs are made, exactly as a frame that had
// them from the start draws it; until then the frames are the effect without it.
TEST_P(Changeover, FramesDrawWhatIsMadeAndChangeOverWhenTheRestIs) {
    const Change& change = GetParam();
    const std::vector<Picture> live = Run(false, change.base, change.switched, change.switchAt);
    const std::vector<Picture> unswitched = Run(true, change.base);
    ASSERT_EQ(live.size(), unswitched.size());

    size_t changeover = change.switchAt;
    while (changeover < live.size() && live[changeover] == unswitched[changeover])
        ++changeover;
    EXPECT_GT(changeover, static_cast<size_t>(change.switchAt)) << "a frame waited for a compile";
    ASSERT_LT(changeover, live.size()) << "the switch never showed";
    EXPECT_FALSE(Black(unswitched[change.switchAt]));

    if (change.startsUnseen)
        return;
    const std::vector<Picture> switchedThen = Run(true, change.base, change.switched, int(changeover));
    for (size_t frame = 0; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], switchedThen[frame]) << "frame " << frame << ", changeover " << changeover;

    const std::vector<Picture> waiting = Run(true, change.base, change.switched, change.switchAt);
    EXPECT_EQ(waiting[changeover], live[changeover]);
    EXPECT_NE(waiting[change.switchAt], unswitched[change.switchAt]) << "waiting, the switch shows at once";
}

INSTANTIATE_TEST_SUITE_P(Switches, Changeover, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

// A driver refusing a program made after instantiation costs that pass, not the effect: the frames
// go on as without it, and the build is not tried again.
TEST_F(DeferredBuilds, ALaterBuildThatFailsLeavesItsPassOut) {
#ifdef _WIN32
    GTEST_SKIP() << "the DLL links its own GL loader, out of reach of the test's failing link";
#endif
    Settings sparks = kPerson;
    sparks.push_back({"Material", 9.0f});
    std::vector<Picture> live;
    {
        auto instance = Instantiate(false, sparks);
        ASSERT_TRUE(instance);
        const kftest::FailingLink link(1); // the first program wanted: the debris simulation
        for (int frame = 0; frame < kFrames; ++frame)
            live.push_back(Draw(*instance, frame));
        EXPECT_TRUE(link.Spent());
    }
    Settings withoutDebris = sparks;
    withoutDebris.back().second = 0.0f;
    const std::vector<Picture> unswitched = Run(true, withoutDebris);
    const std::vector<Picture> withDebris = Run(true, sparks);
    for (size_t frame = 0; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], unswitched[frame]) << "frame " << frame;
    EXPECT_TRUE(withDebris != unswitched) << "the clip tears no pieces off";
}

} // namespace
