// Parameters that move with time and with the sound, end to end: the renderer evaluates each --set
// expression for every frame, and the stand-in plug-in records what it was sent; the real plug-in's stills
// show the step of an animated parameter; bad expressions and missing sound stop the render before it
// starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RecordedRender.h"

namespace {

using namespace rendertest;

using RenderExpressions = RecordedRender;

// ---------------------------------------------------------------- time

struct TimeCase {
    const char* name;
    std::vector<std::string> sets;
    // Level and Pick for frame n at time t of a 30-frame render at 30 fps (T = 1).
    std::function<double(int n, double t)> level, pick;
};

class TimeExpressions : public RenderExpressions, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeExpressions, EachFrameGetsTheFormulasValue) {
    const TimeCase& c = GetParam();
    std::vector<std::string> args = {"--frames", "30", "-q"};
    for (const auto& s : c.sets)
        args.insert(args.end(), {"--set", s});
    Result r = record(args);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 30u);
    for (int n = 0; n < 30; ++n) {
        const double t = n / 30.0;
        EXPECT_NEAR(sent[n].time, t, 1e-9);
        EXPECT_NEAR(sent[n].level, c.level(n, t), 1e-6) << "frame " << n;
        EXPECT_EQ(sent[n].pick, c.pick(n, t)) << "frame " << n;
    }
}

const double kPi = 3.14159265358979323846;

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeExpressions,
    ::testing::Values(TimeCase{"Sine",
                               {"Level=0.5+0.4*sin(2*PI*t)"},
                               [](int, double t) { return 0.5 + 0.4 * std::sin(2 * kPi * t); },
                               [](int, double) { return 0.0; }},
                      TimeCase{"FrameLengthAndLerp",
                               {"Level=lerp(0.2,0.6,n/(30*T))", "Pick=if(lt(t,0.5),1,2.6)"},
                               [](int n, double) { return 0.2 + 0.4 * n / 30.0; },
                               [](int, double t) { return t < 0.5 ? 1.0 : 3.0; }},
                      // Held to the range: Level 0 .. 1, Pick's index 0 .. 3.
                      TimeCase{"HeldToTheRange",
                               {"Level=3*t-1", "Pick=8*t-2"},
                               [](int, double t) { return std::clamp(3 * t - 1, 0.0, 1.0); },
                               [](int, double t) { return std::round(std::clamp(8 * t - 2, 0.0, 3.0)); }},
                      TimeCase{"BarPhase",
                               {"Level=beatpos"},
                               [](int, double t) { return std::fmod(t * 120 / 60 / 4, 1.0); },
                               [](int, double) { return 0.0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderExpressions, AValueThatIsNotANumberKeepsTheOneBeforeAndIsReportedOnce) {
    Result r = record({"--frames", "10", "--set", "Level=if(between(n,3,5),0/0,n/10)"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 10u);
    for (int n : {3, 4, 5})
        EXPECT_NEAR(sent[n].level, 0.2, 1e-6) << "frame " << n;
    EXPECT_NEAR(sent[6].level, 0.6, 1e-6);
    EXPECT_NE(r.err.find("Level=if(between(n,3,5),0/0,n/10) gives nan at 0.100 s (frame 3)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(" gives "), r.err.rfind(" gives ")) << "reported once: " << r.err;
}

// A number outside the range is refused; the same value from an expression is held to the range, and that
// is said once for each parameter, as is a value that is not finite (which infinity is, though it is a
// number).
TEST_F(RenderExpressions, ValuesTheParameterCannotTakeAreSaidOnce) {
    const struct {
        const char* set;
        const char* said;
    } cases[] = {
        {"Level=3*t-1", "Level=3*t-1 gives -1 at 0.000 s (frame 0), outside Level's range 0 .. 1; its values "
                        "are held to the "
                        "range"},
        {"Pick=8*t-2", "Pick=8*t-2 gives -2 at 0.000 s (frame 0), outside Pick's range 0 .. 3"},
        {"Level=2*PI", "Level=2*PI gives 6.283, outside Level's range 0 .. 1; Level takes 1"},
        {"Level=if(gt(n,4),1/0,0.5)", "Level=if(gt(n,4),1/0,0.5) gives inf at 0.167 s (frame 5); Level keeps "
                                      "its value of the frame before "
                                      "wherever it has no finite value"},
    };
    for (const auto& c : cases) {
        sent.clear();
        Result r = record({"--frames", "30", "-q", "--set", c.set});
        ASSERT_EQ(r.code, 0) << c.set << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(" gives "), r.err.rfind(" gives ")) << "said once: " << r.err;
        EXPECT_EQ(r.err.find("not a number"), std::string::npos) << r.err;
    }
}

// -v shows what the expressions gave, a line a parameter, its value at every whole second.
TEST_F(RenderExpressions, VerboseShowsTheValuesEachSecond) {
    Result r = record({"--frames", "61", "-v", "--set", "Level=t/4", "--set", "Pick=n/30"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Level=t/4 each second from 0 s: 0 0.25 0.5\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Pick=n/30 each second from 0 s: 0 1 2\n"), std::string::npos) << r.err;
}

TEST_F(RenderExpressions, AConstantExpressionIsSetOnceBeforeTheFirstFrame) {
    Result r = record({"--frames", "5", "-q", "--set", "Level=PI/8", "--set", "Pick=C"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 5u);
    for (const Sent& s : sent) {
        EXPECT_NEAR(s.level, kPi / 8, 1e-6);
        EXPECT_EQ(s.pick, 2);
    }
    EXPECT_EQ(sent[0].sets, 2) << "both set at instantiation";
    for (size_t n = 1; n < sent.size(); ++n)
        EXPECT_EQ(sent[n].sets, 0) << "frame " << n;
}

// ---------------------------------------------------------------- the sound

// A click at every beat of 120 BPM, ringing out in a few milliseconds, the first at 0.25 s.
const char* const kClickTrack =
    "-f lavfi -i "
    "\"aevalsrc=exprs='0.8*gte(t,0.25)*exp(-200*mod(t-0.25,0.5))*sin(2*PI*1000*t)':s=44100:d=12\" "
    "-f lavfi -i color=size=64x36:rate=30:duration=12 -map 1:v -map 0:a -c:v mpeg4 -c:a pcm_s16le";

TEST_F(RenderExpressions, BeatPeaksAtEveryClickAndTheTempoIsFound) {
    const std::string clip = makeClip("clicks.mkv", kClickTrack);
    Result r = record({"-i", clip, "--set", "Level=beat", "--bpm", "auto"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 360u);
    EXPECT_NEAR(sent[0].bpm, 120.0, 1.0);
    EXPECT_NE(r.out.find("Tempo of the sound: 1"), std::string::npos) << r.out;
    const double frame = 1.0 / 30;
    std::vector<double> peaks;
    for (const Sent& s : sent) {
        if (s.level == 1.0)
            peaks.push_back(s.time);
        const double sinceClick = std::fmod(s.time - 0.25 + 1.0, 0.5);
        if (sinceClick > 0.2 + frame && sinceClick < 0.5 - frame) {
            EXPECT_EQ(s.level, 0.0) << "between the clicks, at " << s.time;
        }
    }
    ASSERT_EQ(peaks.size(), 24u) << "one peak for each click";
    for (size_t k = 0; k < peaks.size(); ++k)
        EXPECT_NEAR(peaks[k], 0.25 + 0.5 * double(k), frame + 1e-9);
    // The bar phase on each click's frame: a quarter of the bar, within a frame (1/60 of a bar).
    for (const Sent& s : sent) {
        if (s.level == 1.0) {
            EXPECT_NEAR(s.barPhase * 4, std::round(s.barPhase * 4), 4.0 / 60 + 0.02) << "at " << s.time;
        }
    }
}

// A drum loop: a kick on every beat from `first`, `beat` seconds apart, for 10 s, over `under`.
std::string drumLoop(double beat, double first = 0.25, const std::string& under = "") {
    return "-f lavfi -i \"aevalsrc=exprs='" + kicks(first, beat) + under + "':s=48000:d=10\"";
}

// --bpm auto on sound without a beat stops; on loops outside the range it reads reliably, --bpm-range
// names the octave; a loop whose sound is already playing at its first sample, where the kicks start
// 30 ms later, reads as well as one that starts in silence. The bar starts on the first kick, and every kick falls on a quarter of the bar in the
// phase sent to the plug-in, which beatpos reads.
struct TempoCase {
    const char* name;
    std::string sound; // ffmpeg's arguments for a WAV
    std::vector<std::string> args;
    double bpm; // 0: no steady beat
    double firstKick = 0.25;
};

class Tempos : public RenderExpressions, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(Tempos, AreFoundOnTheKicksOrRefused) {
    const TempoCase& c = GetParam();
    const std::string sound = makeClip("sound.wav", c.sound);
    std::vector<std::string> args = {"--audio",  sound, "--bpm", "auto",
                                     "--frames", "90",  "--set", "Level=beatpos"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = record(args);
    if (c.bpm == 0) {
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("no steady beat found in the sound of"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("give --bpm N"), std::string::npos) << r.err;
        return;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 90u);
    EXPECT_NEAR(sent[0].bpm, c.bpm, 0.1);
    const double beat = 60 / c.bpm, fps = 30;
    const double frameInBars = 1 / fps / (4 * beat);
    for (double kick = c.firstKick; kick < 3; kick += beat) {
        const Sent& s = sent[size_t(kick * fps)];
        const double quarters = s.barPhase * 4;
        EXPECT_NEAR(quarters, std::round(quarters), 4 * frameInBars + 0.02) << "kick at " << kick;
        EXPECT_NEAR(s.level, s.barPhase, 1e-6) << "beatpos is the phase sent";
    }
    const double firstKick = sent[size_t(c.firstKick * fps)].barPhase;
    EXPECT_LT(std::min(firstKick, 1 - firstKick), frameInBars + 0.005) << "the bar starts on the first beat";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tempos,
    ::testing::Values(
        TempoCase{"Silence", "-f lavfi -i anullsrc=r=48000:cl=mono -t 10", {}, 0},
        TempoCase{"PinkNoise", "-f lavfi -i anoisesrc=d=10:c=pink:a=0.3:r=48000", {}, 0},
        TempoCase{"Pad",
                  "-f lavfi -i \"aevalsrc=exprs='0.15*(sin(2*PI*220*t)+sin(2*PI*277.2*t)+sin(2*PI*329.6*t))"
                  "*(0.6+0.4*sin(2*PI*0.1*t))':s=48000:d=10\"",
                  {},
                  0},
        TempoCase{"Loop120", drumLoop(0.5), {}, 120},
        TempoCase{"Loop70InASlowRange", drumLoop(60.0 / 70), {"--bpm-range", "50:120"}, 70},
        TempoCase{"Loop190InAFastRange", drumLoop(60.0 / 190), {"--bpm-range", "120:240"}, 190},
        TempoCase{"Loop120OverAPadFromTheStart",
                  drumLoop(0.5, 0.03, "+0.05*(sin(2*PI*220*t)+sin(2*PI*277.2*t)+sin(2*PI*329.6*t))"),
                  {},
                  120,
                  0.03}),
    [](const auto& info) { return std::string(info.param.name); });

// The demo clip's sound has a kick drum on every beat at 120 BPM.
TEST_F(RenderExpressions, TheDemoClipHasABeat) {
    Result r = record({"--frames", "120", "--set", "Level=beat", "--bpm", "auto"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 120u);
    EXPECT_NEAR(sent[0].bpm, 120.0, 1.0);
    std::vector<double> peaks;
    for (const Sent& s : sent)
        if (s.level == 1.0)
            peaks.push_back(s.time);
    ASSERT_EQ(peaks.size(), 8u);
    for (size_t k = 0; k < peaks.size(); ++k)
        EXPECT_NEAR(peaks[k], 0.5 * double(k), 1.0 / 30 + 1e-9);
    EXPECT_EQ(ffprobe(dir + "/out.mp4", "-select_streams a -show_entries stream=codec_name"), "aac");
}

// ---------------------------------------------------------------- bad input

struct BadCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
};

class BadExpressions : public RenderExpressions, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadExpressions, StopBeforeAnyFrameAndLeaveNothing) {
    const BadCase& c = GetParam();
    std::vector<std::string> args = {"-o", dir + "/x.mp4", "--stills", dir + "/stills", "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = run(args, KF_PASSTHROUGH_PLUGIN);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    expectOnly({});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadExpressions,
    ::testing::Values(
        BadCase{"DoesNotParse", {"--set", "Level=sin(2*PI*t"}, 2, "Level=sin(2*PI*t: Missing ')'"},
        BadCase{"UnknownVariable",
                {"--set", "Level=0.5*bas"},
                2,
                "Level=0.5*bas: unknown variable 'bas'; the variables are t, n, T, beatpos, rms, bass"},
        BadCase{"OptionNeitherLabelNorExpression", {"--set", "Pick=F"}, 2, "not a choice; choices: \"A\""},
        BadCase{"NoSoundToFollow",
                {"-i", KF_FOOTAGE_PATH, "--set", "Level=bass"},
                2,
                "the clip has no sound to drive Level; give --audio FILE"},
        BadCase{
            "NoSoundForTheTempo", {"-i", KF_FOOTAGE_PATH, "--bpm", "auto"}, 2, "no sound to take the tempo"},
        BadCase{"AudioThatCannotBeRead",
                {"--audio", "/nonexistent/beat.wav", "--set", "Level=beat"},
                3,
                "cannot read the sound of '/nonexistent/beat.wav'"},
        BadCase{"AudioWithoutSound", {"--audio", KF_FOOTAGE_PATH}, 3, "it holds no sound"},
        BadCase{"Smoothing", {"--audio-smooth", "0.1"}, 2, "--audio-smooth: expected ATTACK:RELEASE"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the picture

// Glow steps from 0 to 1 at one second: the stills before the step are those of Glow 0, the ones after
// it those of Glow 1.
TEST_F(Render, ThePictureFollowsAnAnimatedParameter) {
    auto stills = [&](const std::string& name, const std::string& glow) {
        Result r = run({"--stills", dir + "/" + name, "--still-every", "9", "--frames", "37", "--size",
                        "96x54", "--set", "Render Scale=Full", "--set", glow});
        EXPECT_EQ(r.code, 0) << r.err;
    };
    stills("step", "Glow=if(lt(t,1),0,1)");
    stills("off", "Glow=0");
    stills("on", "Glow=1");
    auto still = [&](const std::string& name, int n) {
        char file[32];
        std::snprintf(file, sizeof file, "/frame_%06d.png", n);
        return readPngTopDown(dir + "/" + name + file).rgba;
    };
    EXPECT_EQ(meanAbsDiff(still("step", 27), still("off", 27)), 0.0);
    EXPECT_GT(meanAbsDiff(still("off", 36), still("on", 36)), 0.5) << "Glow shows";
    EXPECT_EQ(meanAbsDiff(still("step", 36), still("on", 36)), 0.0);
}

} // namespace
