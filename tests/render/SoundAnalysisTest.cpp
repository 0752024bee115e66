// The sound's levels for each frame, measured on sounds made with FFmpeg's own test sources: a sine's
// level lands in its band and nowhere else, at the documented value; silence reads 0; the levels follow
// the sound with the attack and release asked for; beat rises where a sound starts, not before it nor
// where it stops. The sound starts on its first real sample whatever its codec primes the decoder with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "sound-in/SoundAnalysis.h"
#include "sound-in/SoundReader.h"

namespace {

using namespace rendertest;

constexpr double kFps = 30;

class SoundLevelsOf : public Render {
protected:
    // A sound made from an aevalsrc expression, `seconds` long, written to `file` in the directory of the
    // test with ffmpeg's output options `encoding`.
    std::string makeSound(const std::string& expression, double seconds, const std::string& file = "sound.wav",
                          const std::string& encoding = "") {
        const std::string path = dir + "/" + file;
        const std::string cmd =
            quote(KF_FFMPEG) + " -v error -y -f lavfi -i " +
            quote("aevalsrc=exprs='" + expression + "':s=44100:d=" + std::to_string(seconds)) + " " +
            encoding + " " + quote(path);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }

    // The levels of every frame of the sound in `path`, `seconds` long, at `fps` frames a second.
    std::vector<filaro::SoundLevels> levelsOf(const std::string& path, double seconds, double fps = kFps,
                                              filaro::SoundSmoothing smoothing = {}) {
        filaro::SoundAnalysis analysis;
        filaro::SoundSource source;
        source.path = path;
        EXPECT_TRUE(analysis.open(source, fps, smoothing)) << analysis.error();
        std::vector<filaro::SoundLevels> frames(size_t(seconds * fps));
        for (size_t n = 0; n < frames.size(); ++n)
            EXPECT_TRUE(analysis.measure(double(n) / fps, frames[n])) << analysis.error();
        return frames;
    }

    std::vector<filaro::SoundLevels> levels(const std::string& expression, double seconds,
                                            filaro::SoundSmoothing smoothing = {}) {
        return levelsOf(makeSound(expression, seconds), seconds, kFps, smoothing);
    }
};

struct SteadyCase {
    const char* name;
    const char* expression;
    double rms, bass, mid, high;
};

class SteadySounds : public SoundLevelsOf, public ::testing::WithParamInterface<SteadyCase> {};

// Once the sound has settled (after 0.5 s), every frame reads the same levels.
TEST_P(SteadySounds, ReadTheirLevelInTheirBand) {
    const SteadyCase& c = GetParam();
    const auto frames = levels(c.expression, 1.5);
    for (size_t n = size_t(0.5 * kFps); n < frames.size() - 2; ++n) {
        EXPECT_NEAR(frames[n].rms, c.rms, 0.005) << "frame " << n;
        EXPECT_NEAR(frames[n].bass, c.bass, 0.01) << "frame " << n;
        EXPECT_NEAR(frames[n].mid, c.mid, 0.01) << "frame " << n;
        EXPECT_NEAR(frames[n].high, c.high, 0.01) << "frame " << n;
        EXPECT_EQ(frames[n].beat, 0.0) << "frame " << n;
    }
}

// A sine at -6 dBFS (amplitude 0.5) reads 0.5 / sqrt(2) = 0.354.
INSTANTIATE_TEST_SUITE_P(Cases, SteadySounds,
                         ::testing::Values(SteadyCase{"Bass60Hz", "0.5*sin(2*PI*60*t)", 0.354, 0.354, 0, 0},
                                           SteadyCase{"Mid1kHz", "0.5*sin(2*PI*1000*t)", 0.354, 0, 0.354, 0},
                                           SteadyCase{"High5kHz", "0.5*sin(2*PI*5000*t)", 0.354, 0, 0, 0.354},
                                           SteadyCase{"Silence", "0", 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sine switched on at 0.5 s and off at 1.5 s: the level rises to 1 - 1/e of its step in the attack time
// and falls to 1/e of it in the release time, give or take the frame the step falls in and the stretch a
// frame is measured on (a frame and a half in all).
TEST_F(SoundLevelsOf, LevelsRiseAndFallWithTheSmoothingAskedFor) {
    const double level = 0.3536, attack = 0.2, release = 0.4, slack = 1.5 / kFps;
    const char* const sine = "0.5*between(t,0.5,1.5)*sin(2*PI*440*t)";
    const auto frames = levels(sine, 2.5, {attack, release});
    auto at = [&](double seconds) { return frames[size_t(std::lround(seconds * kFps))].rms; };
    EXPECT_EQ(at(0.4), 0.0);
    EXPECT_GE(at(0.5 + attack), level * (1 - std::exp(-(attack - slack) / attack)));
    EXPECT_LE(at(0.5 + attack), level * (1 - std::exp(-(attack + slack) / attack)));
    EXPECT_NEAR(at(1.45), level, 0.01);
    EXPECT_GE(at(1.5 + release), level * std::exp(-(release + slack) / release));
    EXPECT_LE(at(1.5 + release), level * std::exp(-(release - slack) / release));
    const auto instant = levels(sine, 2.5, {0, 0});
    EXPECT_NEAR(instant[size_t(0.6 * kFps)].rms, level, 0.01) << "no smoothing: at once";
    EXPECT_NEAR(instant[size_t(1.6 * kFps)].rms, 0.0, 0.01);
}

// A shell that rings on at two pitches 15 Hz apart, 16 dB below the kick, beating as it dies away.
const char* const kRing = "+0.15*(sin(2*PI*300*T)+0.8*sin(2*PI*315*T))*exp(-6*T)";

const char* const kChord = "(sin(2*PI*220*t)+sin(2*PI*277.2*t)+sin(2*PI*329.6*t))";

struct BeatCase {
    const char* name;
    std::string expression;
    double seconds;
    const char* file;     // the sound's file, which its extension and `encoding` make
    const char* encoding; // ffmpeg's output options
    double fps;
    std::vector<double> starts; // where the sound starts a note or a hit, in seconds
};

void PrintTo(const BeatCase& c, std::ostream* os) {
    *os << c.name;
}

class Beats : public SoundLevelsOf, public ::testing::WithParamInterface<BeatCase> {};

// `beat` is 1 on the frame in which a sound starts, or on the next when the start is too near that frame's
// end to be heard in it, and on no other: never on a frame that ends before the sound starts, nor where a
// sound stops, whatever the codec.
TEST_P(Beats, RiseWhereTheSoundStartsAndNowhereElse) {
    const BeatCase& c = GetParam();
    const auto frames = levelsOf(makeSound(c.expression, c.seconds, c.file, c.encoding), c.seconds, c.fps);
    std::vector<size_t> peaks;
    for (size_t n = 0; n < frames.size(); ++n)
        if (frames[n].beat == 1.0)
            peaks.push_back(n);
    ASSERT_EQ(peaks.size(), c.starts.size()) << ::testing::PrintToString(peaks);
    for (size_t k = 0; k < peaks.size(); ++k) {
        const size_t startFrame = size_t(std::floor(c.starts[k] * c.fps + 1e-9));
        EXPECT_GE(peaks[k], startFrame) << "before the start at " << c.starts[k] << " s";
        EXPECT_LE(peaks[k], startFrame + 1) << "after the start at " << c.starts[k] << " s";
    }
}

std::vector<double> every(double first, double apart, double end) {
    std::vector<double> times;
    for (double t = first; t < end; t += apart)
        times.push_back(t);
    return times;
}

std::vector<double> withPadStart(std::vector<double> kicks) {
    kicks.insert(kicks.begin(), 0.0);
    return kicks;
}

// A chord that starts on a frame's edge; one that stops while a quiet tone goes on; one switched on and off,
// as AAC, whose coding noise spreads before each stop. Kicks 0.469 s apart from 0.25 s at 25 frames a
// second beat on the same frames as WAV and as AAC of several kinds; so do kicks whose ringing shell beats
// as it dies away, kicks hardly louder than a pad under them (which starts with the sound), and kicks from
// the first sample.
INSTANTIATE_TEST_SUITE_P(
    Cases, Beats,
    ::testing::Values(
        BeatCase{"ChordAfterSilenceOnAFramesEdge", "0.2*gte(t,0.5)*" + std::string(kChord), 1.5, "chord.wav", "",
                 30, {0.5}},
        BeatCase{"ChordStoppingOverAQuietTone",
                 "gte(t,0.5)*(0.2*lt(t,1.5)*" + std::string(kChord) + "+0.01*sin(2*PI*110*t))", 2.5, "stop.wav",
                 "", 30, {0.5}},
        BeatCase{"ChordSwitchedOnAndOffAsAac",
                 "0.3*(sin(2*PI*110*t)+sin(2*PI*1000*t)+sin(2*PI*6000*t))*lt(mod(t,1),0.5)", 2, "gated.m4a",
                 "-c:a aac", 30, {0, 1}},
        BeatCase{"KicksAsWav", kicks(0.25, 0.469), 5, "kicks.wav", "-ar 48000", 25, every(0.25, 0.469, 5)},
        BeatCase{"KicksAsStereoAac64kAt44k", kicks(0.25, 0.469), 5, "kicks.m4a", "-ac 2 -c:a aac -b:a 64k", 25,
                 every(0.25, 0.469, 5)},
        BeatCase{"KicksAsMonoAac128kAt48k", kicks(0.25, 0.469), 5, "kicks.mp4", "-ar 48000 -c:a aac -b:a 128k",
                 25, every(0.25, 0.469, 5)},
        BeatCase{"RingingKicksAsWav", kicks(0.25, 0.469, kRing), 5, "ringing.wav", "-ar 48000", 25,
                 every(0.25, 0.469, 5)},
        BeatCase{"RingingKicksAsAac", kicks(0.25, 0.469, kRing), 5, "ringing.m4a",
                 "-ar 48000 -ac 2 -c:a aac -b:a 64k", 25, every(0.25, 0.469, 5)},
        BeatCase{"QuietKicksUnderAPadFromTheStart",
                 "0.222*" + kicks(0.25, 0.469) + "+0.1*" + std::string(kChord), 5, "pad.wav", "-ar 48000", 25,
                 withPadStart(every(0.25, 0.469, 5))},
        BeatCase{"KicksFromTheFirstSampleAsWav", kicks(0, 0.469), 3, "first.wav", "", 25, every(0, 0.469, 3)},
        BeatCase{"KicksFromTheFirstSampleAsAac", kicks(0, 0.469), 3, "first.m4a", "-c:a aac", 25,
                 every(0, 0.469, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The first sample at least 0.05 loud in the first second the reader gives of the file; -1 if none.
long firstLoudSample(const std::string& path) {
    filaro::SoundReader reader;
    filaro::SoundSource source;
    source.path = path;
    std::vector<float> samples;
    EXPECT_TRUE(reader.open(source) && reader.read(filaro::SoundReader::kRate, samples)) << reader.error();
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) >= 0.05f)
            return long(i);
    return -1;
}

// A decoder drops the samples that prime it from the start of its first frame: a whole frame for AAC as
// FFmpeg writes it, part of one for AAC cut between frames and for Opus. Those samples are not dropped a
// second time when the sound is lined up (10 and 7 ms of it were), neither for the sound's analysis nor in
// a render that re-encodes the sound: the click starts where it starts in the WAV it was made from.
TEST_F(Render, SoundStartsOnItsFirstRealSample) {
    const std::string click = makeClip(
        "click.wav", "-f lavfi -i \"aevalsrc=exprs='0.8*gte(t,0.25)*exp(-200*(t-0.25))*sin(2*PI*1000*t)'"
                     ":s=48000:d=1\"");
    const std::string cutClick = makeClip("cut.wav", "-ss 0.01 -i " + quote(click));
    const std::string m4a = makeClip("click.m4a", "-i " + quote(click) + " -c:a aac");
    const std::string picture = "-f lavfi -i testsrc2=size=64x36:rate=25:duration=1 ";
    const struct {
        const char* name;
        std::string file, reference;
        bool rendered; // the sound of a render of the file to .mov, which re-encodes Opus to AAC
    } cases[] = {
        {"AAC", m4a, click, false},
        {"AAC cut between frames", makeClip("cut.m4a", "-ss 0.01 -i " + quote(m4a) + " -c copy"), cutClick,
         false},
        {"Opus", makeClip("click.mkv", "-i " + quote(click) + " -c:a libopus"), click, false},
        {"Opus re-encoded in a render",
         makeClip("opus.mp4", picture + "-i " + quote(click) + " -c:v mpeg4 -c:a libopus"), click, true},
    };
    for (const auto& c : cases) {
        const std::string file = c.rendered ? dir + "/rendered.mov" : c.file;
        if (c.rendered) {
            const Result r = run({"-i", c.file, "-o", file, "-q"}, KF_PASSTHROUGH_PLUGIN);
            ASSERT_EQ(r.code, 0) << r.err;
        }
        const long expected = firstLoudSample(c.reference);
        ASSERT_GT(expected, 0) << c.reference;
        EXPECT_NEAR(firstLoudSample(file), expected, 24) << c.name;
    }
}

} // namespace
