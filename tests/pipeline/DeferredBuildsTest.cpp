// Programs that only some settings draw with (the other main builds, the upscale, the debris layer)
// are made in the frames after instantiation, and every program's first draw, where a driver
// generates its code, is paid ahead of need by a warm-up into a target of a few pixels; one build or
// one warm-up a frame. Until the frame's own programs are warm a frame shows the input unchanged;
// then the effect, exactly as an instance made at that frame draws it; a part whose programs are not
// made and warm yet is left out, never black or half drawn. With FX_WAIT_BUILDS the instance is made
// with every program and draws the full effect from frame 1, as renders and recorded pictures want.
#include "MovingSquare.h"

#include <DriverCallCounter.h>
#include <FailingLink.h>
#include <GLTest.h>

#include <kfhost/GLCensus.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/GLState.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The look's clock follows host time, so two instances fed the same frames draw the same pictures.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

constexpr int kFrames = 40;
// By then the frames have made and warmed every program a switch could bring.
constexpr int kWarmedAhead = 75;

using Settings = std::vector<std::pair<std::string, float>>;
using Picture = std::vector<uint8_t>;

// The settings from the first frame, and those a VJ switches to before frame `switchAt`: early, while
// the input shows, or once every program is made and warm.
struct Change {
    const char* name;
    Settings base;
    Settings switched;
    int switchAt;
    // The debris layer starts its pieces when it starts drawing, some frames before the first shows.
    bool startsUnseen = false;
};

// Sparks tear off the lit square, the person a luma key finds; the debris layer's programs are made
// together.
const Settings kPerson = {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.5f}};
const Settings kStudio3D = {{"Studio_3D", 0.8f}, {"Volume_3D", 0.7f}};
const Change kEarlyChanges[] = {
    {"Studio3D", {}, kStudio3D, 1},
    {"Upscale", {}, {{"Render_Scale", 3.0f}}, 1},
    {"Sparks", kPerson, {{"Material", 9.0f}}, 1, true},
    {"ASavedShowsStudio3D", {}, kStudio3D, 0},
};
const Change kLateChanges[] = {
    {"Studio3D", {}, kStudio3D, kWarmedAhead},
    {"Upscale", {}, {{"Render_Scale", 3.0f}}, kWarmedAhead},
    {"PersonWithSparks", {}, {kPerson[0], kPerson[1], kPerson[2], {"Material", 9.0f}}, kWarmedAhead, true},
    {"Water", kPerson, {{"Material", 5.0f}, {"Debris", 1.0f}}, kWarmedAhead, true},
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

    // Frames `from` to `frames` - 1 of the clip, drawn by an instance made before frame `from`, with
    // `switched` set before frame `switchAt`. Frames before `from` stay empty.
    std::vector<Picture> Run(bool waitForBuilds, const Settings& base, const Settings& switched, int switchAt,
                             int from = 0, int frames = kFrames) {
        std::vector<Picture> pictures(static_cast<size_t>(from));
        auto instance = Instantiate(waitForBuilds, base);
        EXPECT_TRUE(instance);
        for (int frame = from; instance && frame < frames; ++frame) {
            for (const auto& [name, value] : switched) {
                if (frame == std::max(switchAt, from)) {
                    EXPECT_TRUE(instance->setParameter(name, value));
                }
            }
            pictures.push_back(Draw(*instance, frame));
        }
        return pictures;
    }

    Picture Draw(kfhost::HostInstance& instance, int frame) {
        const double seconds = frame / 30.0;
        kfhost::updateTextureRGBA8(input, InputAt(frame).data());
        EXPECT_TRUE(instance.setTime(seconds));
        EXPECT_TRUE(instance.processFrame(input.asInput(), output.fbo)) << "frame " << frame;
        return kfhost::readPixelsRGBA8(output);
    }

    Picture InputAt(int frame) const { return kClip.PictureAt(frame / 30.0); }

    // The first frame that is not the input: the first the effect shows in.
    size_t FirstEffectFrame(const std::vector<Picture>& live) const {
        size_t frame = 0;
        while (frame < live.size() && live[frame] == InputAt(static_cast<int>(frame)))
            ++frame;
        return frame;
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

// The memory of the passes (fields, trails, clocks) is untouched while the input shows, so the first
// effect frame is the first frame of an instance made then.
TEST_F(DeferredBuilds, TheFirstFramesShowTheInputUntilTheirProgramsAreWarmThenTheEffect) {
    const std::vector<Picture> live = Run(false, {}, {}, kFrames);
    const size_t effect = FirstEffectFrame(live);
    EXPECT_GE(effect, 1u) << "the first frame drew cold programs";
    ASSERT_LT(effect, live.size()) << "the effect never showed";
    EXPECT_FALSE(Black(live[0]));
    const std::vector<Picture> madeThen = Run(true, {}, {}, kFrames, int(effect));
    for (size_t frame = effect; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], madeThen[frame]) << "frame " << frame << ", effect from " << effect;
}

// The input a frame shows is the host's picture, not the rest of its allocated texture, placed on the
// host's viewport, and nothing of the host's framebuffer beyond the viewport is touched.
TEST_F(DeferredBuilds, TheInputShowsOnTheHostsViewportWithoutItsPadding) {
    constexpr uint32_t kPaddedWidth = 100, kPaddedHeight = 50, kBorder = 8;
    const uint32_t width = kClip.width + 2 * kBorder, height = kClip.height + 2 * kBorder;
    unsetenv("FX_WAIT_BUILDS");
    kfhost::HostInstance instance(library);
    ASSERT_TRUE(instance.instantiate(kClip.width, kClip.height, kBorder, kBorder));
    const Picture picture = InputAt(0);
    kfhost::Texture padded = kfhost::createTextureRGBA8(kClip.width, kClip.height, picture.data(),
                                                        kPaddedWidth, kPaddedHeight, 0xFF00FFFF);
    kfhost::Framebuffer host = kfhost::createFramebuffer(width, height);
    kfhost::clearFramebuffer(host, 0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(instance.processFrame(padded.asInput(), host.fbo));
    const Picture shown = kfhost::readPixelsRGBA8(host);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool inside =
                x >= kBorder && y >= kBorder && x < kBorder + kClip.width && y < kBorder + kClip.height;
            const uint8_t green[4] = {0, 255, 0, 255};
            const uint8_t* expected =
                inside ? &picture[((y - kBorder) * kClip.width + (x - kBorder)) * 4] : green;
            const uint8_t* got = &shown[(y * width + x) * 4];
            ASSERT_TRUE(std::equal(got, got + 4, expected)) << "pixel " << x << ", " << y;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// A frame that shows the input and makes a warm-up hands the host its state back as a frame of the
// effect does: the copy's read framebuffer and the warm-ups' targets, programs and textures are undone.
TEST_F(DeferredBuilds, FramesThatShowTheInputOrWarmUpHandBackTheHostsState) {
    auto instance = Instantiate(false, {{"Render_Scale", 3.0f}, {"Material", 9.0f}});
    ASSERT_TRUE(instance);
    glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
    glViewport(1, 2, static_cast<GLsizei>(kClip.width) - 4, static_cast<GLsizei>(kClip.height) - 3);
    const kfhost::GLStateSnapshot before = kfhost::captureGLState();
    for (int frame = 0; frame < kWarmedAhead; ++frame) {
        kfhost::updateTextureRGBA8(input, InputAt(frame).data());
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        ASSERT_TRUE(instance->setTime(frame / 30.0));
        ASSERT_TRUE(instance->processFrame(input.asInput(), output.fbo, false));
        ASSERT_EQ(before.diff(kfhost::captureGLState()), "") << "frame " << frame;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Builds are spread over the frames, and each warm-up, a first draw where the driver may generate
// code for hundreds of milliseconds, has a frame to itself. While the input shows, every draw the
// plug-in makes is a warm-up; in later frames the warm-ups are what a frame draws beyond its passes.
TEST_F(DeferredBuilds, AFrameMakesOneWarmUpAloneOrBuilds) {
    auto instance = Instantiate(false, {});
    ASSERT_TRUE(instance);
    kftest::DriverCallCounter counter;
    struct Work {
        bool inputShown;
        int draws;
        int links;
    };
    std::vector<Work> frames;
    for (int frame = 0; frame < kWarmedAhead + 5; ++frame) {
        counter.Start();
        const Picture picture = Draw(*instance, frame);
        counter.Stop();
        frames.push_back({picture == InputAt(frame), counter.Draws(), counter.Links()});
    }
    const int ownDraws = frames.back().draws;
    int warmUps = 0, links = 0;
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        const Work& work = frames[frame];
        const int frameWarmUps = work.draws - (work.inputShown ? 0 : ownDraws);
        EXPECT_LE(frameWarmUps, 1) << "frame " << frame;
        EXPECT_GE(frameWarmUps, 0) << "frame " << frame;
        EXPECT_FALSE(frameWarmUps > 0 && work.links > 0) << "frame " << frame << " built and warmed";
        warmUps += frameWarmUps;
        links += work.links;
    }
    EXPECT_TRUE(frames[0].inputShown);
    EXPECT_EQ(frames[0].draws, 1) << "the first frame warms the first of its programs";
    EXPECT_EQ(links, 3 + 1 + 13);
    EXPECT_GE(warmUps, 7) << "the frame's own six field passes and its main build, then the rest";
    EXPECT_EQ(frames.back().links, 0);
}

class Changeover : public DeferredBuilds, public ::testing::WithParamInterface<Change> {};

// A switch made while the input shows is in the effect from the first frame after its programs are
// made and warm, which may be the first effect frame; until then the frames are the effect without
// it, exactly as an instance made when the effect first showed draws them.
TEST_P(Changeover, FramesDrawWhatIsMadeAndWarmAndChangeOverWhenTheRestIs) {
    const Change& change = GetParam();
    const std::vector<Picture> live = Run(false, change.base, change.switched, change.switchAt);
    const size_t effect = FirstEffectFrame(live);
    ASSERT_LT(effect, live.size()) << "the effect never showed";
    const std::vector<Picture> unswitched = Run(true, change.base, {}, kFrames, int(effect));

    size_t changeover = effect;
    while (changeover < live.size() && live[changeover] == unswitched[changeover])
        ++changeover;
    ASSERT_LT(changeover, live.size()) << "the switch never showed";
    EXPECT_FALSE(Black(unswitched[effect]));

    if (change.startsUnseen)
        return;
    const std::vector<Picture> switchedThen =
        Run(true, change.base, change.switched, int(changeover), int(effect));
    for (size_t frame = effect; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], switchedThen[frame]) << "frame " << frame << ", changeover " << changeover;
}

INSTANTIATE_TEST_SUITE_P(Switches, Changeover, ::testing::ValuesIn(kEarlyChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

class WarmedAhead : public DeferredBuilds, public ::testing::WithParamInterface<Change> {};

// Once the first seconds have made and warmed every program, a switch draws its full effect on the
// very frame it reaches.
TEST_P(WarmedAhead, ASwitchShowsOnTheFrameItReaches) {
    const Change& change = GetParam();
    const int frames = change.switchAt + 10;
    const std::vector<Picture> live = Run(false, change.base, change.switched, change.switchAt, 0, frames);
    const size_t effect = FirstEffectFrame(live);
    ASSERT_LT(effect, static_cast<size_t>(change.switchAt)) << "the effect never showed";
    const std::vector<Picture> switchedThen =
        Run(true, change.base, change.switched, change.switchAt, int(effect), frames);
    const std::vector<Picture> unswitched = Run(true, change.base, {}, frames, int(effect), frames);
    for (size_t frame = effect; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], switchedThen[frame]) << "frame " << frame;
    const size_t from = change.startsUnseen ? live.size() - 1 : size_t(change.switchAt);
    EXPECT_NE(switchedThen[from], unswitched[from]) << "the switch changes nothing by frame " << from;
}

INSTANTIATE_TEST_SUITE_P(Switches, WarmedAhead, ::testing::ValuesIn(kLateChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return info.param.name; });

// Makes the driver refuse every framebuffer whose colour texture is smaller than 8 × 8, as the
// warm-ups' targets and stand-ins are, through the entry point the plug-in shares with the test.
class RefusedTinyTargets {
public:
    RefusedTinyTargets() : real_(__glewCheckFramebufferStatus) {
        realCheck = real_;
        __glewCheckFramebufferStatus = &Check;
    }
    ~RefusedTinyTargets() { __glewCheckFramebufferStatus = real_; }
    RefusedTinyTargets(const RefusedTinyTargets&) = delete;
    RefusedTinyTargets& operator=(const RefusedTinyTargets&) = delete;

    static inline int refused = 0;

private:
    static GLenum GLAPIENTRY Check(GLenum target) {
        GLint name = 0, bound = 0, width = 0;
        glGetFramebufferAttachmentParameteriv(target, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        if (width > 0 && width < 8) {
            ++refused;
            return GL_FRAMEBUFFER_UNSUPPORTED;
        }
        return realCheck(target);
    }
    static inline PFNGLCHECKFRAMEBUFFERSTATUSPROC realCheck = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC real_;
};

// Without targets to warm up in, the frame's programs pay for their code at their first real draw:
// the effect still shows, as an instance made then draws it.
TEST_F(DeferredBuilds, AWarmUpThatCannotDrawLeavesTheCodeToTheFirstRealDraw) {
#ifdef _WIN32
    GTEST_SKIP() << "the DLL links its own GL loader, out of reach of the test's refusing check";
#endif
    ASSERT_TRUE(Instantiate(true, {})) << "the first instantiation sets GLEW's pointers";
    std::vector<Picture> live;
    {
        const RefusedTinyTargets refusing;
        live = Run(false, {}, {}, kFrames);
    }
    EXPECT_GT(RefusedTinyTargets::refused, 0);
    const size_t effect = FirstEffectFrame(live);
    ASSERT_LT(effect, live.size()) << "the effect never showed";
    const std::vector<Picture> madeThen = Run(true, {}, {}, kFrames, int(effect));
    for (size_t frame = effect; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], madeThen[frame]) << "frame " << frame;
}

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
    const size_t effect = FirstEffectFrame(live);
    ASSERT_LT(effect, live.size()) << "the effect never showed";
    Settings withoutDebris = sparks;
    withoutDebris.back().second = 0.0f;
    const std::vector<Picture> unswitched = Run(true, withoutDebris, {}, kFrames, int(effect));
    const std::vector<Picture> withDebris = Run(true, sparks, {}, kFrames, int(effect));
    for (size_t frame = effect; frame < live.size(); ++frame)
        EXPECT_EQ(live[frame], unswitched[frame]) << "frame " << frame;
    EXPECT_TRUE(withDebris != unswitched) << "the clip tears no pieces off";
}

} // namespace
