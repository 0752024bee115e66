// The fields and memory services through plugMain, on Filaro and on a second effect (the probe)
// that shows the framework's inputs as raw numbers.
#include <GLTest.h>

#include <kfhost/GLCensus.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The effect's clock follows the host's time, so two instances draw the same strands.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

constexpr uint32_t kWidth = 64, kHeight = 36;
// A float target lets the probe's raw numbers, such as 123, 65000 or a negative value, reach the
// readback without being clamped to 0 to 1.
constexpr uint32_t kRGBA32F = 0x8814;
constexpr double kStep = 1.0 / 60.0;

// Numbers sent as floats to the probe's "View" parameter, whose range is 0 to 9. They select what
// the probe draws, so they have to agree with the numbering in its shader.
enum View {
    kInput = 0,
    kMotion = 1,
    kPhysics = 2,
    kState = 3,
    kPre = 4,
    kEchoes = 5,
    kEchoAge = 6,
    kSizes = 7,
    kBeat = 9
};

// Grey background with a white square of side 12 whose left edge is at x.
std::vector<uint8_t> SquareAt(int x) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t col = 0; col < kWidth; ++col) {
            // The square fills rows 12 to 23, so row 18 runs through its middle, and with 12 rows
            // free on either side a vertical flip changes nothing. SquareAt(4) covers columns 4 to
            // 15. The cast to int keeps the comparison with x signed.
            const bool inside = int(col) >= x && int(col) < x + 12 && y >= 12 && y < 24;
            uint8_t* p = &pixels[(y * kWidth + col) * 4];
            p[0] = p[1] = p[2] = inside ? 255 : 70;
            p[3] = 255;
        }
    return pixels;
}

std::vector<uint8_t> Grey(uint8_t level) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, level);
    // The fill also wrote the level into alpha, so each fourth byte is put back to opaque.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

class FieldsPluginTest : public kftest::GLTest {
protected:
    // The environment variable is set during static initialisation, before the fixture's members
    // load the two libraries. Those members are constructed before SetUp runs, so their load
    // errors can be reported here. The base SetUp has to come before the first GL object is
    // created.
    void SetUp() override {
        ASSERT_TRUE(kDemoClock);
        kftest::GLTest::SetUp();
        ASSERT_TRUE(probeLibrary.ok()) << probeLibrary.error();
        ASSERT_TRUE(filaroLibrary.ok()) << filaroLibrary.error();
        input = kfhost::createTextureRGBA8(kWidth, kHeight, nullptr);
        output = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    }

    // Assigning empty objects frees the texture and framebuffer before the base class tears down.
    // Left to the fixture's destructor, they would be released after it.
    void TearDown() override {
        input = kfhost::Texture{};
        output = kfhost::Framebuffer{};
        kftest::GLTest::TearDown();
    }

    // Returns null when the host instance can't be instantiated, so each test asserts the pointer
    // before using it.
    std::unique_ptr<kfhost::HostInstance> Instantiate(const kfhost::PluginLibrary& library) {
        auto instance = std::make_unique<kfhost::HostInstance>(library);
        return instance->instantiate(kWidth, kHeight) ? std::move(instance) : nullptr;
    }

    // One host frame at `seconds` with the given picture; returns the output as floats.
    std::vector<float> Frame(kfhost::HostInstance& instance, double seconds,
                             const std::vector<uint8_t>& picture) {
        // All instances in a test share this one input texture. Uploading the picture on every
        // call is what lets two instances take turns with different pictures. The time is set
        // before the frame is processed, so the frame is drawn at that time.
        kfhost::updateTextureRGBA8(input, picture.data());
        EXPECT_TRUE(instance.setTime(seconds));
        EXPECT_TRUE(instance.processFrame(input.asInput(), output.fbo));
        return kfhost::readPixelsRGBA32F(output);
    }

    // The pointer leads into the given vector and is valid only while that vector lives unchanged.
    // With a temporary, the value has to be read within the same expression.
    static const float* At(const std::vector<float>& picture, int x, int y) {
        return &picture[(static_cast<size_t>(y) * kWidth + x) * 4];
    }

    kfhost::PluginLibrary probeLibrary{KF_PROBE_PATH};
    kfhost::PluginLibrary filaroLibrary{KF_PLUGIN_PATH};
    kfhost::Texture input;
    kfhost::Framebuffer output;
};

TEST_F(FieldsPluginTest, FirstTwoFramesGiveNoMotionAndNoPhysics) {
    // Each view gets a fresh instance, because the count of first frames starts again only with a
    // new one.
    for (View view : {kMotion, kPhysics}) {
        auto probe = Instantiate(probeLibrary);
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe->setParameter("View", float(view)));
        for (int frame = 0; frame < 2; ++frame) {
            const std::vector<float> out = Frame(*probe, frame * kStep, SquareAt(4 + 10 * frame));
            // The row through the square's middle is sampled at every third column. The motion
            // view is read from channel 1 and the physics view from channel 0.
            for (int x = 0; x < int(kWidth); x += 3)
                ASSERT_EQ(At(out, x, 18)[view == kMotion ? 1 : 0], 0.0f)
                    << "view " << view << " frame " << frame;
        }
        const std::vector<float> third = Frame(*probe, 2 * kStep, SquareAt(24));
        if (view == kMotion) {
            // Column 20 lies in the second frame's square (14 to 25) but left of the third's (24
            // to 35), so it has just turned from white to grey.
            EXPECT_GT(At(third, 20, 18)[1], 0.9f) << "motion is detected from the third frame";
        }
    }
}

TEST_F(FieldsPluginTest, MotionHistoryRisesWhereTheSquareMovedAndFadesWhenItStops) {
    auto probe = Instantiate(probeLibrary);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->setParameter("View", float(kMotion)));
    double now = 0.0;
    std::vector<float> out;
    // Six frames, with the left edge at 4, 8, 12, 16, 20 and 24. Column 21 is inside the square at
    // 20 (20 to 31) and uncovered at 24, while column 50 stays beyond the last right edge, 35.
    for (int x = 4; x <= 24; x += 4, now += kStep)
        out = Frame(*probe, now, SquareAt(x));
    EXPECT_GT(At(out, 21, 18)[0], 0.9f) << "where the square's trailing edge just passed";
    EXPECT_LT(At(out, 50, 18)[0], 0.01f) << "ahead of the square";
    EXPECT_LT(At(out, 20, 4)[0], 0.01f) << "below its path";

    // The baseline is taken after the first frame without movement, so the loop compares still
    // frames with each other. Column 10 was last covered when the left edge was at 8, so its
    // history is already fading.
    float history = At(Frame(*probe, now, SquareAt(24)), 10, 18)[0]; // still from here on
    for (int still = 0; still < 3; ++still) {
        now += kStep;
        const float next = At(Frame(*probe, now, SquareAt(24)), 10, 18)[0];
        // At steps of 1/60 s the trail loses 8 percent a frame: a history of 0.5 should read about
        // 0.46 on the next one.
        EXPECT_NEAR(next, history * 0.92f, 0.03f) << "still frame " << still;
        history = next;
    }
}

// The first two values are what the host sends, the other three what the probe must show after
// that frame. The beat clock counts whole bars plus the phase.
struct BeatStep {
    float bpm, barPhase;
    float shownBpm, shownPhase, shownBeatClock;
};

TEST_F(FieldsPluginTest, ABeatThatIsNotANumberKeepsTheLastGoodTempoAndPhase) {
    auto probe = Instantiate(probeLibrary);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->setParameter("View", float(kBeat)));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The steps build on each other in one instance, so their order matters. Tempo and phase are
    // judged separately: an infinite tempo keeps 128 while its phase of 0.75 is taken. In the last
    // step the phase drops from 0.75 to 0.125, which adds one bar and gives 1.125. The finite
    // values are exact in binary, so they can be compared for equality.
    const BeatStep steps[] = {
        {128, 0.25f, 128, 0.25f, 0.25f}, {nan, nan, 128, 0.25f, 0.25f},      {inf, 0.75f, 128, 0.75f, 0.75f},
        {140, -inf, 140, 0.75f, 0.75f},  {140, 0.125f, 140, 0.125f, 1.125f}, // the phase fell: a new bar
    };
    double now = 0.0;
    for (const BeatStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "beat info " << step.bpm << ", " << step.barPhase);
        EXPECT_TRUE(probe->setBeatInfo(step.bpm, step.barPhase));
        const std::vector<float> out = Frame(*probe, now += kStep, Grey(70));
        EXPECT_EQ(At(out, 30, 18)[0], step.shownBpm);
        EXPECT_EQ(At(out, 30, 18)[1], step.shownPhase);
        EXPECT_EQ(At(out, 30, 18)[2], step.shownBeatClock);
    }
}

TEST_F(FieldsPluginTest, FilaroStrandsShowOverTheMovingSquareOnly) {
    auto moving = Instantiate(filaroLibrary);
    auto still = Instantiate(filaroLibrary); // the base picture: same frame, nothing moved
    ASSERT_TRUE(moving && still);
    std::vector<float> withMotion, base;
    // In the last frame, number 5, the moving square is at 4 + 4 * 5 = 24, where the still one has
    // been all along. Both instances then see the same picture at the same time, and what differs
    // comes from the motion before it.
    for (int frame = 0; frame < 6; ++frame) {
        withMotion = Frame(*moving, frame * kStep, SquareAt(4 + 4 * frame));
        base = Frame(*still, frame * kStep, SquareAt(24));
    }
    int changedOnPath = 0, changedElsewhere = 0;
    for (int y = 0; y < int(kHeight); ++y)
        for (int x = 0; x < int(kWidth); ++x) {
            // The square swept columns 4 to 35 and rows 12 to 23; this adds a margin of two
            // pixels. The band between this area and the far one is left uncounted, so strands may
            // reach a little past the path without failing the test.
            const bool onPath = x >= 2 && x < 38 && y >= 10 && y < 26;
            const bool farFromPath = x >= 46 || y < 6 || y >= 30;
            const bool changed = std::fabs(At(withMotion, x, y)[0] - At(base, x, y)[0]) > 0.05f;
            changedOnPath += onPath && changed;
            changedElsewhere += farFromPath && changed;
        }
    EXPECT_GT(changedOnPath, 20) << "strands over the moving region";
    EXPECT_EQ(changedElsewhere, 0) << "no strands where nothing moved";
}

TEST_F(FieldsPluginTest, StateRunsThreeStepsInOrderClampsAndResetsAfterAPause) {
    auto probe = Instantiate(probeLibrary);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->setParameter("View", float(kState)));
    const float* first = nullptr;
    std::vector<float> out = Frame(*probe, 1.0, Grey(90));
    // This points into out and is good only until the next frame is assigned to it.
    first = At(out, 10, 10);
    EXPECT_EQ(first[0], 3.0f) << "three steps from a cleared memory";
    EXPECT_EQ(first[1], 123.0f) << "stateIter took 0, 1, 2 in order";
    EXPECT_NEAR(first[2], 1.0f / 60.0f, 1e-5f) << "a fresh memory steps at 1/60 s";
    EXPECT_EQ(first[3], 0.0f) << "memory is never negative";

    // One thirtieth of a second later the memory carries on: three more steps take the counter
    // from 3 to 6, and the step time shown follows the host's clock.
    out = Frame(*probe, 1.0 + 1.0 / 30.0, Grey(90));
    EXPECT_EQ(At(out, 10, 10)[0], 6.0f);
    // The tolerance of 32 is the gap between neighbouring half floats at this size, so a value
    // rounded to half precision still passes.
    EXPECT_NEAR(At(out, 10, 10)[1], 65000.0f, 32.0f) << "memory is capped at 65000";
    EXPECT_NEAR(At(out, 10, 10)[2], 1.0f / 30.0f, 1e-4f);

    // The gap is about 2.07 s, so the counter starts from a cleared memory and shows 3 instead of
    // 9.
    out = Frame(*probe, 3.1, Grey(90)); // two seconds later: the memory belongs to another scene
    EXPECT_EQ(At(out, 10, 10)[0], 3.0f);
    EXPECT_EQ(At(out, 10, 10)[1], 123.0f);
}

TEST_F(FieldsPluginTest, PreValuesAreClampedAndPreAndStateHaveTheirSizes) {
    auto probe = Instantiate(probeLibrary);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->setParameter("View", float(kPre)));
    std::vector<float> out = Frame(*probe, 0.0, Grey(90));
    EXPECT_NEAR(At(out, 5, 5)[0], 65000.0f, 32.0f);
    EXPECT_NEAR(At(out, 5, 5)[1], -65000.0f, 32.0f);

    ASSERT_TRUE(probe->setParameter("View", float(kSizes)));
    // Widths of 64 are expected in channels 0 and 2, heights of 36 in channels 1 and 3.
    out = Frame(*probe, kStep, Grey(90));
    // A small output gets a full-size pre target; state scale 1 follows the viewport.
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(At(out, 5, 5)[channel], channel % 2 == 0 ? kWidth : kHeight, 1e-2f) << channel;
}

TEST_F(FieldsPluginTest, EchoesRunNewestFirstAndRestartAfterAPause) {
    auto probe = Instantiate(probeLibrary);
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->setParameter("View", float(kEchoes)));
    const uint8_t levels[] = {20, 60, 120, 200};
    std::vector<float> out;
    // Frames 0.1 s apart are far enough for a capture each, as a "Delay" of 0 gives an interval of
    // 0.02 s. The fill with 20 is overwritten by the three captures of 60, 120 and 200, so 20 must
    // not show up in any echo.
    for (int frame = 0; frame < 4; ++frame) // a reset fill, then captures into slots 0, 1, 2
        out = Frame(*probe, frame * 0.1, Grey(levels[frame]));
    const float* echoes = At(out, 30, 18);
    EXPECT_NEAR(echoes[0], 200 / 255.0f, 1e-2f);
    EXPECT_NEAR(echoes[1], 120 / 255.0f, 1e-2f);
    EXPECT_NEAR(echoes[2], 60 / 255.0f, 1e-2f);
    EXPECT_NEAR(echoes[3], 60 / 255.0f, 1e-2f) << "beyond the count the oldest repeats";

    // The pause of 2.01 s restarts the history, and the current picture fills every echo, leaving
    // none of the older levels.
    out = Frame(*probe, 2.3 + 0.01, Grey(240)); // the last capture was at 0.3 s
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(At(out, 30, 18)[i], 240 / 255.0f, 1e-2f) << "echoTex" << i;
    ASSERT_TRUE(probe->setParameter("View", float(kEchoAge)));
    // Since 0.01 s is below the 0.02 s interval, the echoes stay those of 2.31 s and all show the
    // same age.
    out = Frame(*probe, 2.32, Grey(240)); // 0.01 s later: before "Delay" allows another capture
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(At(out, 30, 18)[i], 0.01f, 1e-3f) << "age of echoTex" << i;
}

TEST_F(FieldsPluginTest, EveryServiceIsReleasedWithTheInstance) {
    // The fixture's input and output already exist and are part of this count. The inner scope
    // destroys the instance before the second count, so anything it leaves behind shows as a
    // difference.
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();
    {
        auto probe = Instantiate(probeLibrary);
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe->setParameter("Motion_Mode", 1.0f)); // stabilisation and reveal too
        // Motion is detected from the third frame on, so three frames with a moving square put the
        // motion passes to work before the release.
        for (int frame = 0; frame < 3; ++frame)
            Frame(*probe, frame * 0.1, SquareAt(4 * frame));
    }
    EXPECT_EQ(kfhost::takeGLObjectCensus(), before) << kfhost::takeGLObjectCensus().describe();
}

} // namespace
