// What the renderer sends the plug-in for its settings, as the stand-in plug-in records it: parameters
// found by name, display name and option label, the last --set of a name, a sweep's instances beside an
// animated parameter, the host tempo, and a sound file given with --audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "RecordedRender.h"

namespace {

using namespace rendertest;

// ---------------------------------------------------------------- --set

struct SettingCase {
    const char* name;
    std::vector<std::string> sets;
    std::function<double(int n)> level; // of frame n
    double pick;
    int setsBeforeTheFirstFrame;
};

class Settings : public RecordedRender, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, ReachThePlugInAsTheLastOfEachNameSays) {
    const SettingCase& c = GetParam();
    std::vector<std::string> args = {"--frames", "6", "-q"};
    for (const auto& s : c.sets)
        args.insert(args.end(), {"--set", s});
    Result r = record(args);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 6u);
    for (int n = 0; n < 6; ++n) {
        EXPECT_NEAR(sent[n].level, c.level(n), 1e-6) << "frame " << n;
        EXPECT_EQ(sent[n].pick, c.pick) << "frame " << n;
    }
    EXPECT_EQ(sent[0].sets, c.setsBeforeTheFirstFrame) << "a setting replaced is never sent";
}

// The stand-in's defaults are Level 0.5 and Pick 0; it shows Level as "Output Level" and Pick as "Pick One".
const auto kDefaultLevel = [](int) { return 0.5; };
const auto kQuarter = [](int) { return 0.25; };
const auto kTenthOfN = [](int n) { return n / 10.0; };

INSTANTIATE_TEST_SUITE_P(
    Cases, Settings,
    ::testing::Values(SettingCase{"ByName", {"Level=0.25"}, kQuarter, 0, 1},
                      SettingCase{"ByDisplayName", {"Output Level=0.25"}, kQuarter, 0, 1},
                      SettingCase{"ByDisplayNameInAnyCase", {"output LEVEL=0.25"}, kQuarter, 0, 1},
                      SettingCase{"ByNameInAnyCase", {"LEVEL=0.25"}, kQuarter, 0, 1},
                      SettingCase{"OptionByLabel", {"Pick=C"}, kDefaultLevel, 2, 1},
                      SettingCase{"OptionByLabelInAnyCase", {"Pick=c"}, kDefaultLevel, 2, 1},
                      SettingCase{"OptionByDisplayNameAndLabel", {"Pick One=D"}, kDefaultLevel, 3, 1},
                      SettingCase{"OptionByIndex", {"Pick=1"}, kDefaultLevel, 1, 1},
                      SettingCase{"LastValueWins", {"Level=0.7", "Level=0.25"}, kQuarter, 0, 1},
                      SettingCase{
                          "LastWinsUnderAnotherSpelling", {"Level=0.7", "Output Level=0.25"}, kQuarter, 0, 1},
                      SettingCase{"LastOptionWins", {"Pick=B", "Pick=D", "Pick=1"}, kDefaultLevel, 1, 1},
                      SettingCase{"ValueReplacesAnExpression", {"Level=n/10", "Level=0.25"}, kQuarter, 0, 1},
                      SettingCase{"ExpressionReplacesAValue", {"Level=0.25", "Level=n/10"}, kTenthOfN, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- --sweep

// Each of the sweep's instances holds its own value of a parameter that --set animates, while the main
// instance follows the expression; after the sheet's frame only the main instance draws.
TEST_F(RecordedRender, SweptInstancesHoldTheirValueOfAnAnimatedParameter) {
    Result r = record({"--frames", "5", "-q", "--set", "Level=0.1+n/100", "--sweep", "Level=0:1:3", "--sheet",
                       dir + "/sheet.png", "--sheet-frame", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<int, std::vector<double>> levelsOfFrame;
    for (const Sent& s : sent)
        levelsOfFrame[int(std::lround(s.time * 30))].push_back(std::round(s.level * 1e6) / 1e6);
    ASSERT_EQ(levelsOfFrame.size(), 5u);
    for (auto& [n, levels] : levelsOfFrame) {
        std::sort(levels.begin(), levels.end());
        std::vector<double> expected = {0.1 + n / 100.0};
        if (n <= 2)
            expected.insert(expected.end(), {0, 0.5, 1});
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(levels.size(), expected.size()) << "frame " << n;
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_NEAR(levels[i], expected[i], 1e-6) << "frame " << n;
    }
    EXPECT_TRUE(exists(dir + "/sheet.png"));
}

// ---------------------------------------------------------------- --bpm

struct TempoCase {
    const char* name;
    const char* bpm;
    double value;
};

class Tempo : public RecordedRender, public ::testing::WithParamInterface<TempoCase> {};

// The tempo goes to the plug-in with every frame, and the bar (four beats) turns at its pace from the
// first frame, as beatpos sees it.
TEST_P(Tempo, IsSentWithEveryFrameAndTurnsTheBar) {
    const TempoCase& c = GetParam();
    Result r = record({"--frames", "20", "-q", "--bpm", c.bpm, "--set", "Level=beatpos"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 20u);
    for (int n = 0; n < 20; ++n) {
        const double t = n / 30.0, bar = std::fmod(t * c.value / 60 / 4, 1.0);
        EXPECT_NEAR(sent[n].bpm, c.value, 1e-4) << "frame " << n;
        EXPECT_NEAR(sent[n].barPhase, bar, 1e-5) << "frame " << n;
        EXPECT_NEAR(sent[n].level, bar, 1e-5) << "frame " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Tempo,
                         ::testing::Values(TempoCase{"Slow", "60", 60},
                                           TempoCase{"Fractional", "174.5", 174.5},
                                           TempoCase{"Slowest", "1", 1}, TempoCase{"Fastest", "999", 999}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- --audio

// A picture without sound and a sound file silent for its first half second: the file's sound drives the
// expression from the moment it starts and goes into the video, as long as the video.
TEST_F(RecordedRender, AudioFileDrivesTheExpressionsAndIsTheVideosSound) {
    const std::string clip =
        makeClip("picture.mkv", "-f lavfi -i color=size=64x36:rate=30:duration=1 -c:v ffv1");
    const std::string sound =
        makeClip("sound.wav", "-f lavfi -i \"aevalsrc=exprs='0.5*gte(t,0.5)*sin(2*PI*440*t)':s=44100:d=2\"");
    Result r = record({"-i", clip, "--audio", sound, "--set", "Level=rms", "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(sent.size(), 30u);
    for (const Sent& s : sent) {
        if (s.time < 0.4) { // the level's window reaches a few hundredths of a second ahead
            EXPECT_EQ(s.level, 0.0) << "in the silence, at " << s.time;
        }
        if (s.time > 0.7) {
            EXPECT_GT(s.level, 0.1) << "in the tone, at " << s.time;
        }
    }
    const std::string out = dir + "/out.mp4";
    EXPECT_EQ(ffprobe(out, "-select_streams a -show_entries stream=codec_name"), "aac");
    const auto seconds = [&](const char* stream) {
        return std::atof(
            ffprobe(out, std::string("-select_streams ") + stream + " -show_entries stream=duration")
                .c_str());
    };
    const double video = seconds("v"), audio = seconds("a");
    EXPECT_NEAR(video, 1.0, 1e-3);
    EXPECT_NEAR(audio, video, 0.03) << "the sound is cut with the video";
}

} // namespace
