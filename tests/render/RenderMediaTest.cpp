// filaro-render on clips with sound and stream metadata, through the pass-through stand-in plug-in: the
// sound stays in sync and is cut with the video, the video keeps its rotation, colour tags and time
// stamps, frames come out in order; the GL device can be chosen; a failing encoder stops the render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "kfhost/Png.h"
#include "pictures-in/VideoInput.h"

namespace {

using namespace rendertest;

class RenderMedia : public Render {
protected:
    Result passThrough(std::vector<std::string> args) { return run(args, KF_PASSTHROUGH_PLUGIN); }

    // Start and end of the file's first stream of a kind ('v' or 'a'), in seconds.
    std::pair<double, double> span(const std::string& file, char kind) {
        std::stringstream in(ffprobe(file, std::string("-select_streams ") + kind +
                                               ":0 -show_entries stream=start_time,duration"));
        double start = -1, duration = -1;
        char comma;
        in >> start >> comma >> duration;
        return {start, start + duration};
    }
};

// A 2-second clip whose sound starts half a second before its picture: the output's sound starts with the
// first frame and ends with the last, copied where the container takes PCM and re-encoded to AAC where it
// does not; --seconds cuts both, --no-audio leaves the sound out.
TEST_F(RenderMedia, SoundStaysInSyncAndIsCutWithTheVideo) {
    const std::string clip =
        makeClip("clip.mkv", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2.5 -itsoffset 0.5 "
                             "-f lavfi -i testsrc2=size=96x54:rate=25:duration=2 -map 1:v -map 0:a "
                             "-c:v mpeg4 -c:a pcm_s16le");
    const double frame = 1.0 / 25;
    struct Case {
        const char* name;
        const char* audioCodec;
        std::vector<std::string> cut;
        double seconds;
    };
    for (const Case& c : {Case{"full.mp4", "aac", {}, 2.0}, Case{"full.mov", "pcm_s16le", {}, 2.0},
                          Case{"cut.mp4", "aac", {"--seconds", "1.3"}, 1.28},
                          Case{"cut.mov", "pcm_s16le", {"--seconds", "1.3"}, 1.28}}) {
        const std::string out = dir + "/" + c.name;
        std::vector<std::string> args = {"-i", clip, "-o", out, "-q"};
        args.insert(args.end(), c.cut.begin(), c.cut.end());
        Result r = passThrough(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(ffprobe(out, "-select_streams a -show_entries stream=codec_name"), c.audioCodec) << c.name;
        const auto video = span(out, 'v'), audio = span(out, 'a');
        EXPECT_NEAR(video.first, 0.0, 1e-3) << c.name;
        EXPECT_NEAR(video.second, c.seconds, 1e-3) << c.name;
        EXPECT_NEAR(audio.first, video.first, frame) << c.name;
        EXPECT_NEAR(audio.second, video.second, frame) << c.name;
    }
    Result silent = passThrough({"-i", clip, "-o", dir + "/silent.mp4", "-q", "--no-audio"});
    ASSERT_EQ(silent.code, 0) << silent.err;
    EXPECT_EQ(ffprobe(dir + "/silent.mp4", "-show_entries stream=codec_type"), "video");
}

// AVI holds no presentation times, so a decoder that reorders pictures (MPEG-4 with B-frames) stamps its
// first picture a frame late (1/24 s). The copied AC3 packets keep their times, as FFmpeg's own tool
// keeps them: none is dropped as "before the first frame", none comes out early.
TEST_F(RenderMedia, CopiedSoundKeepsItsTimesBehindAReorderingDecoder) {
    const std::string clip =
        makeClip("clip.avi", "-f lavfi -i testsrc2=size=64x36:rate=24:duration=1 -f lavfi -i "
                             "sine=frequency=440:sample_rate=48000:duration=1 -c:v mpeg4 -bf 2 -c:a ac3");
    const std::string packets = "-select_streams a -read_intervals %+#8 -show_entries packet=pts_time";
    const std::string in = ffprobe(clip, packets);
    ASSERT_NE(in.find("0.064000"), std::string::npos) << in;
    for (const char* name : {"out.mkv", "out.mp4"}) {
        const std::string out = dir + "/" + name;
        Result r = passThrough({"-i", clip, "-o", out, "-q"});
        ASSERT_EQ(r.code, 0) << name << ": " << r.err;
        std::stringstream expected(in), got(ffprobe(out, packets));
        double a = 0, b = 0;
        while (expected >> a && got >> b)
            EXPECT_NEAR(b, a, 1e-3) << name;
        EXPECT_TRUE(expected.eof() && !(got >> b)) << name << ": as many packets as the input's first 8";
    }
}

// The clip's second "strf" chunk is its sound's format; its first two bytes name the codec.
void setAviSoundCodecTag(const std::string& path, uint16_t tag) {
    std::string bytes = slurp(path);
    const size_t sound = bytes.find("strf", bytes.find("strf") + 4);
    ASSERT_NE(sound, std::string::npos) << path;
    bytes[sound + 8] = char(tag & 0xff);
    bytes[sound + 9] = char(tag >> 8);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Sound the build cannot decode is the input's fault: exit code 3, a message that offers --no-audio, no
// file left behind; and --no-audio then renders the video.
TEST_F(RenderMedia, SoundThatCannotBeDecodedLeavesTheChoiceToRenderWithout) {
    const std::string picture = "-f lavfi -i testsrc2=size=64x36:rate=25:duration=1 -c:v mpeg4 ";
    const std::string sine = "-f lavfi -i sine=sample_rate=44100:duration=1 ";
    struct Case {
        std::string clip, message;
    };
    // Sonic's decoder is experimental, so it refuses to open; a codec tag nobody knows has no decoder.
    const std::string sonic = makeClip("sonic.mkv", picture + sine + "-c:a sonicls -strict -2");
    const std::string unknown = makeClip("unknown.avi", picture + sine + "-c:a pcm_s16le");
    setAviSoundCodecTag(unknown, 0x7a7a);
    for (const Case& c :
         {Case{sonic, "cannot decode the sound of '" + sonic + "'"},
          Case{unknown, "no decoder for the sound of '" + unknown + "', whose codec is unknown"}}) {
        Result r = passThrough({"-i", c.clip, "-o", dir + "/out.mp4", "-q"});
        EXPECT_EQ(r.code, 3) << c.clip << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; add --no-audio to render the video without its sound"), std::string::npos)
            << r.err;
        expectOnly({"sonic.mkv", "unknown.avi"});
        Result without = passThrough({"-i", c.clip, "-o", dir + "/out.mp4", "-q", "--no-audio", "-y"});
        EXPECT_EQ(without.code, 0) << c.clip << ": " << without.err;
        EXPECT_EQ(ffprobe(dir + "/out.mp4", "-show_entries stream=codec_type"), "video");
        std::remove((dir + "/out.mp4").c_str());
    }
}

// WMA whose packets 20 to 30 (0.93 s to 1.44 s) are damaged: some the decoder refuses, some decode into
// samples no encoder takes. The render skips them with one warning that says where, and finishes; the
// damaged stretch is silent, so the sound still ends with the picture. With -q the decoder's own complaints
// are not printed: every line is the renderer's. An expression that follows the sound skips the damage too:
// silence where it was, and the sound after it when it plays.
TEST_F(RenderMedia, DamagedSoundIsSkippedAndTheRenderFinishes) {
    const std::string clip =
        makeClip("damaged.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=2 "
                                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                                "-c:v mpeg4 -c:a wmav2 -bsf:a 'noise=amount=between(n\\,20\\,30)'");
    const std::string out = dir + "/out.mp4";
    Result r = passThrough({"-i", clip, "-o", out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string warning = "damaged sound was skipped, first at ";
    const size_t at = r.err.find(warning);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "one warning: " << r.err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("filaro-render: ", 0), 0u) << line;
    const double seconds = std::atof(r.err.c_str() + at + warning.size());
    EXPECT_GE(seconds, 0.92) << r.err;
    EXPECT_LE(seconds, 1.45) << r.err;
    const auto video = span(out, 'v'), audio = span(out, 'a');
    EXPECT_NEAR(audio.second, video.second, 1.0 / 25);
    // The sine of a second clip damaged alike stops at 1.8 s; the level sent follows it without smoothing.
    const std::string stops =
        makeClip("stops.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=2 "
                              "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1.8 "
                              "-c:v mpeg4 -c:a wmav2 -bsf:a 'noise=amount=between(n\\,20\\,30)'");
    const std::string sent = dir + "/sent.txt";
    setenv("KF_FAKE_RECORD", sent.c_str(), 1);
    Result followed =
        passThrough({"-i", stops, "-o", out, "-q", "-y", "--set", "Level=rms", "--audio-smooth", "0:0"});
    unsetenv("KF_FAKE_RECORD");
    ASSERT_EQ(followed.code, 0) << followed.err;
    std::vector<double> level;
    std::ifstream in(sent);
    for (double time, bpm, phase, value, pick, sets; in >> time >> bpm >> phase >> value >> pick >> sets;)
        level.push_back(value);
    ASSERT_EQ(level.size(), 50u);
    for (size_t n = 0; n < level.size(); ++n)
        EXPECT_LT(level[n], 0.1) << "frame " << n << ": no louder than the sine, silent where damaged";
    EXPECT_GT(level[44], 0.05) << "at 1.76 s, after the damage, the sine still plays";
    EXPECT_EQ(level[46], 0.0) << "at 1.84 s it has stopped";
}

// Rotation, colour tags and variable frame times survive the render.
TEST_F(RenderMedia, VideoKeepsRotationColourTagsAndTimeStamps) {
    const std::string encoded =
        makeClip("encoded.mkv",
                 "-f lavfi -i testsrc2=size=96x54:rate=25:duration=1 "
                 "-vf setpts='if(lt(N\\,10)\\,N\\,10+(N-10)*3)/25/TB' -fps_mode passthrough -c:v libx264 "
                 "-color_primaries bt470bg -color_trc gamma28 -colorspace bt470bg -color_range pc");
    const std::string clip =
        makeClip("clip.mp4", "-i " + quote(encoded) + " -c copy -metadata:s:v rotate=90");
    const std::string out = dir + "/out.mp4";
    Result r = passThrough({"-i", clip, "-o", out, "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string tags =
        "-select_streams v -show_entries "
        "stream=color_primaries,color_transfer,color_space,color_range:stream_side_data=rotation";
    EXPECT_EQ(ffprobe(clip, tags), ffprobe(out, tags));
    EXPECT_NE(ffprobe(out, tags).find("pc,bt470bg,bt470bg,bt470bg,90"), std::string::npos)
        << ffprobe(out, tags);
    const std::string times = "-select_streams v -show_entries frame=pts_time";
    EXPECT_EQ(ffprobe(clip, times), ffprobe(out, times));
}

// Each frame of a clip whose frames are flat greys 8 levels apart comes out in its place: none lost,
// repeated or swapped by the threads, the read-back that lags one frame, or the encoders' pictures, whose
// memory is reused once an encoder lets go of it (ProRes and H.264 encode several frames at once).
TEST_F(RenderMedia, FramesComeOutInOrder) {
    const int frames = 24;
    const std::string clip = makeClip(
        "greys.mkv", "-f lavfi -i color=black:size=64x36:rate=25:duration=" + std::to_string(frames / 25.0) +
                         " -vf geq=lum=16+N*8:cb=128:cr=128 -c:v ffv1");
    for (const char* codec : {"ffv1", "prores", "h264"}) {
        const std::string out = dir + "/out-" + codec + ".mkv";
        Result r = passThrough({"-i", clip, "-o", out, "--codec", codec, "-q"});
        ASSERT_EQ(r.code, 0) << codec << ": " << r.err;
        const std::string grey =
            commandOutput(quote(KF_FFMPEG) + " -v error -i " + quote(out) + " -f rawvideo -pix_fmt gray -");
        ASSERT_EQ(grey.size(), size_t(frames) * 64 * 36) << codec;
        for (int n = 0; n < frames; ++n) {
            double sum = 0;
            for (size_t i = 0; i < 64 * 36; ++i)
                sum += uint8_t(grey[size_t(n) * 64 * 36 + i]);
            // Limited-range grey in, full-range RGB out.
            EXPECT_NEAR(sum / (64 * 36), n * 8 * 255.0 / 219.0, 2.0) << codec << " frame " << n;
        }
    }
}

// Every frame of an H.264 clip comes back out of the pass-through render as it went in, up to the codec's
// own loss, in the stream's own matrix and range: a conversion with the wrong matrix, range, chroma
// Mix 0 is the input shifted with the body: a moving picture still swings unless Inertia is 0, and then the
// real plug-in hands back the input untouched, pixel for pixel in a lossless video.
TEST_F(RenderMedia, MixZeroIsTheUntouchedInputOnlyWithoutInertia) {
    const std::string clip =
        makeClip("moving.mkv", "-f lavfi -i testsrc2=size=160x90:rate=25 -frames:v 12 -c:v ffv1");
    // The frames' RGB checksums, as FFmpeg converts them.
    const auto pictures = [](const std::string& file) {
        return commandOutput(quote(KF_FFMPEG) + " -v error -i " + quote(file) +
                             " -map 0:v -pix_fmt rgb24 -f framemd5 - | grep -v '^#'");
    };
    const auto render = [&](const std::string& name, const std::vector<std::string>& sets) {
        std::vector<std::string> args = {"-i", clip, "-o", dir + "/" + name, "--codec", "ffv1", "-q"};
        for (const auto& set : sets)
            args.insert(args.end(), {"--set", set});
        Result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return pictures(dir + "/" + name);
    };
    const std::string input = pictures(clip);
    ASSERT_NE(input, "");
    EXPECT_NE(render("swinging.mkv", {"Mix=0"}), input);
    EXPECT_EQ(render("untouched.mkv", {"Mix=0", "Inertia=0"}), input);
}
// placement or row order moves the mean colour or the detail by far more.
TEST_F(RenderMedia, PassThroughKeepsThePicture) {
    const struct {
        const char* name;
        const char* tags;
    } cases[] = {{"rec709-limited",
                  "-vf scale=out_color_matrix=bt709:out_range=tv -pix_fmt yuv420p -colorspace bt709 "
                  "-color_primaries bt709 -color_trc bt709 -color_range tv"},
                 {"rec601-full",
                  "-vf scale=out_color_matrix=bt601:out_range=pc -pix_fmt yuvj420p -colorspace smpte170m "
                  "-color_range pc"}};
    for (const auto& c : cases) {
        const std::string clip =
            makeClip(std::string(c.name) + ".mp4",
                     "-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 6 -c:v libx264 "
                     "-crf 12 " +
                         std::string(c.tags));
        const std::string out = dir + "/" + c.name + "-out.mp4";
        Result r = passThrough({"-i", clip, "-o", out, "--crf", "12", "-q"});
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        filaro::VideoInput in, back;
        ASSERT_TRUE(in.open(clip, 0)) << in.error();
        ASSERT_TRUE(back.open(out, 0)) << back.error();
        std::vector<uint8_t> a, b;
        double seconds = 0;
        for (int n = 0; n < 6; ++n) {
            ASSERT_TRUE(in.nextFrame(320, 180, a, seconds) && back.nextFrame(320, 180, b, seconds))
                << c.name << " frame " << n;
            double mean[2][3] = {};
            for (size_t i = 0; i < a.size(); i += 4)
                for (int ch = 0; ch < 3; ++ch)
                    mean[0][ch] += a[i + ch], mean[1][ch] += b[i + ch];
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(mean[1][ch] / (a.size() / 4), mean[0][ch] / (a.size() / 4), 1.0)
                    << c.name << " frame " << n << " channel " << ch;
            EXPECT_LT(meanAbsDiff(a, b), 2.5) << c.name << " frame " << n;
        }
    }
}

// Sources without alpha decode fully opaque, whichever of swscale's conversions their format takes.
TEST_F(RenderMedia, OpaqueSourcesDecodeOpaque) {
    for (const char* format : {"yuv420p", "rgb24", "gray", "pal8", "bgr4_byte", "nv12"}) {
        const std::string clip = makeClip(std::string(format) + ".nut",
                                          "-f lavfi -i testsrc2=size=64x36:rate=25 -frames:v 1 -c:v rawvideo "
                                          "-pix_fmt " +
                                              std::string(format));
        filaro::VideoInput video;
        ASSERT_TRUE(video.open(clip, 0)) << format << ": " << video.error();
        video.convertForGL();
        std::vector<uint8_t> rgba;
        double seconds = 0;
        ASSERT_TRUE(video.nextFrame(64, 36, rgba, seconds)) << format << ": " << video.error();
        size_t translucent = 0;
        for (size_t i = 3; i < rgba.size(); i += 4)
            translucent += rgba[i] != 255;
        EXPECT_EQ(translucent, 0u) << format;
    }
}

// A sequence that cannot be read past its seventh picture (a folder stands in its place) stops the render
// with the input's error while the GL thread and the encoder are busy: exit code 3, no partial file, no
// thread left waiting. (A damaged picture is skipped instead, as FFmpeg's own tools do.)
TEST_F(Render, InputReadFailureStopsTheRender) {
    for (int i = 0; i < 12; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/seq_%03d.png", i);
        if (i == 7)
            ASSERT_EQ(::mkdir((dir + name).c_str(), 0755), 0);
        else
            ASSERT_TRUE(kfhost::writePng(dir + name, 64, 36, std::vector<uint8_t>(64 * 36 * 4, 90), false));
    }
    Result r = run({"-i", dir + "/seq_%03d.png", "-o", dir + "/out.mp4"}, KF_PASSTHROUGH_PLUGIN);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("cannot read input"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir + "/out.mp4"));
    for (const std::string& name : listDir(dir))
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
}

TEST_F(Render, DevicesAreListedAndOneCanBeChosen) {
    Result list = run({"--list-devices"});
    ASSERT_EQ(list.code, 0) << list.err;
    std::stringstream lines(list.out);
    std::string line, software;
    while (std::getline(lines, line))
        if (line.find("llvmpipe") != std::string::npos && line.find("(software)") != std::string::npos)
            software = line.substr(0, line.find(' '));
    ASSERT_FALSE(software.empty()) << "Mesa's software device is listed with its renderer: " << list.out;
    Result chosen =
        run({"--device", software, "-v", "-o", dir + "/x.mp4", "--size", "64x36", "--frames", "2"},
            KF_PASSTHROUGH_PLUGIN);
    EXPECT_EQ(chosen.code, 0) << chosen.err;
    EXPECT_NE(chosen.err.find("GL renderer llvmpipe"), std::string::npos) << chosen.err;
    for (const char* device : {"99", "-3"}) {
        Result missing = run({"--device", device, "-o", dir + "/y.mp4", "--frames", "2"});
        EXPECT_EQ(missing.code, 5) << device;
        EXPECT_NE(missing.err.find(std::string("no GL device ") + device), std::string::npos) << missing.err;
    }
    expectOnly({"x.mp4"});
}

// An output that stops taking data (a file size limit here) ends the render with the encoder's error
// while the decoder and the GL thread are busy: exit code 4, no file left behind, no thread left waiting.
TEST_F(Render, EncoderFailureStopsTheRender) {
    const std::string cmd = "trap '' XFSZ; ulimit -f 64; exec " + rendererCommand() + " --plugin " +
                            quote(KF_PASSTHROUGH_PLUGIN) + " -o " + quote(dir + "/big.mov") +
                            " --codec png --size 320x180 --frames 100000 -q 2>" + quote(dir + "/.err");
    const int status = std::system(("sh -c " + quote(cmd)).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 4);
    const std::string err = slurp(dir + "/.err");
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    std::remove((dir + "/.err").c_str());
    expectOnly({});
}

} // namespace
