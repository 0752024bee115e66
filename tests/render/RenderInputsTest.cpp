// filaro-render on the inputs people have, through the pass-through stand-in plug-in: downloads whose names
// hold '%', image sequences numbered from anywhere and with gaps, a named pipe, sound with cover art,
// pixels that are not square, interlaced video.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "kfhost/Png.h"

namespace {

using namespace rendertest;

class RenderInputs : public Render {
protected:
    Result passThrough(const std::vector<std::string>& args) { return run(args, KF_PASSTHROUGH_PLUGIN); }

    // Frames in the file's first video stream, as ffprobe counts them.
    int framesIn(const std::string& file) {
        const std::string n =
            ffprobe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames");
        return n.empty() ? -1 : std::stoi(n);
    }

    // Mean size of the vertical second difference over the grey frames of a 64x36 video: the teeth that
    // two fields taken at different times leave along moving edges. Near 0 for a progressive picture of
    // vertical edges.
    double combing(const std::string& file) {
        const std::string grey =
            commandOutput(quote(KF_FFMPEG) + " -v error -i " + quote(file) + " -f rawvideo -pix_fmt gray -");
        const size_t w = 64, h = 36, frames = grey.size() / (w * h);
        double sum = 0;
        for (size_t f = 0; f < frames; ++f)
            for (size_t y = 1; y + 1 < h; ++y)
                for (size_t x = 0; x < w; ++x) {
                    auto at = [&](size_t row) { return int(uint8_t(grey[(f * h + row) * w + x])); };
                    sum += std::abs(2 * at(y) - at(y - 1) - at(y + 1));
                }
        return frames ? sum / double(frames * w * (h - 2)) : -1;
    }
};

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A file whose name holds '%' is that file, video or picture, not a sequence pattern.
TEST_F(RenderInputs, NamesWithPercentAreTheFilesTheyName) {
    const struct {
        const char* name;
        const char* clip;
        int frames;
    } cases[] = {{"100%.mp4", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -c:v mpeg4", 10},
                 {"a%20b.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -c:v ffv1", 10},
                 {"50%.png", "-f lavfi -i testsrc2=size=64x36 -frames:v 1", 1}};
    for (const auto& c : cases) {
        const std::string clip = makeClip(c.name, c.clip);
        const std::string out = dir + "/" + c.name + "-out.mkv";
        Result r = passThrough({"-i", clip, "-o", out, "-q", "--codec", "ffv1"});
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_EQ(framesIn(out), c.frames) << c.name;
    }
}

// A sequence is found from its lowest number (1001 here) or from --start-number; a missing picture with
// more after it stops the render naming the missing file, unless the render ends before it.
TEST_F(RenderInputs, ImageSequencesStartAnywhereAndStopAtGaps) {
    const struct {
        const char* name;
        std::vector<int> numbers;
        std::vector<std::string> args;
        int code;
        int frames;
        const char* message;
    } cases[] = {
        {"from-1001", {1001, 1002, 1003, 1004}, {}, 0, 4, ""},
        {"from-given", {1001, 1002, 1003, 1004}, {"--start-number", "1002"}, 0, 3, ""},
        {"gap-read", {1001, 1002, 1003, 1005}, {}, 3, 0, "/seq_1004.png' is missing"},
        // FFmpeg's reader looks ahead in growing steps and takes 1003 for the last picture.
        {"gap-unseen", {1001, 1002, 1003, 1010}, {}, 3, 0, "/seq_1004.png' is missing"},
        {"ends-before-gap", {1001, 1002, 1003, 1005}, {"--frames", "3"}, 0, 3, ""},
    };
    for (const auto& c : cases) {
        const std::string folder = dir + "/" + c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (int n : c.numbers) {
            const std::string file = folder + "/seq_" + std::to_string(n) + ".png";
            ASSERT_TRUE(kfhost::writePng(file, 32, 18, std::vector<uint8_t>(32 * 18 * 4, uint8_t(n)), false));
        }
        const std::string out = folder + "/out.mkv";
        std::vector<std::string> args = {"-i", folder + "/seq_%04d.png", "-o", out, "-q", "--codec", "ffv1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = passThrough(args);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        if (c.code == 0)
            EXPECT_EQ(framesIn(out), c.frames) << c.name;
        else
            EXPECT_FALSE(exists(out)) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

// A named pipe is read once, not opened a second time for its sound (which waited for ever for a second
// writer). Its sound is left out, with a line saying so.
TEST_F(RenderInputs, NamedPipeIsReadOnce) {
    const struct {
        const char* name;
        const char* clip;
        bool sound;
    } cases[] = {
        {"silent.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -c:v ffv1", false},
        {"sound.mkv",
         "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -f lavfi -i sine=duration=0.4 -c:v ffv1 "
         "-c:a pcm_s16le",
         true},
    };
    for (const auto& c : cases) {
        const std::string clip = makeClip(c.name, c.clip);
        const std::string pipe = dir + "/pipe", out = dir + "/out.mkv";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
        // The writer gives up on its own when nobody reads.
        const std::string writer =
            "timeout 60 sh -c " + quote("cat " + quote(clip) + " > " + quote(pipe)) + " &";
        ASSERT_EQ(std::system(writer.c_str()), 0);
        const std::string cmd = "timeout 60 " + rendererCommand() + " --plugin " +
                                quote(KF_PASSTHROUGH_PLUGIN) + " -i " + quote(pipe) + " -o " + quote(out) +
                                " -y -q 2>" + quote(dir + "/.err");
        const int status = std::system(cmd.c_str());
        const std::string err = slurp(dir + "/.err");
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": " << err;
        EXPECT_EQ(framesIn(out), 10) << c.name;
        EXPECT_EQ(ffprobe(out, "-show_entries stream=codec_type"), "video") << c.name;
        EXPECT_EQ(err.find("its sound is left out") != std::string::npos, c.sound) << c.name << ": " << err;
        std::remove(pipe.c_str());
    }
}

// Standard input by FFmpeg's names for it renders as a pipe does; a sound it carries is left out, and an
// expression that follows the sound is refused with the way to give it.
TEST_F(RenderInputs, StandardInputIsReadAsAPipe) {
    const std::string clip =
        makeClip("sound.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -f lavfi -i "
                              "sine=duration=0.4 -c:v ffv1 -c:a pcm_s16le");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* message;
    } cases[] = {
        {"-", {"-i", "-", "-o", dir + "/dash.mkv"}, 0, "its sound is left out"},
        {"pipe:0", {"-i", "pipe:0", "-o", dir + "/pipe.mkv"}, 0, "its sound is left out"},
        {"sound wanted",
         {"-i", "-", "-o", dir + "/bass.mkv", "--set", "Level=bass"},
         2,
         "its sound was left out and there is none to drive Level; give the sound as a file with --audio"},
    };
    for (const auto& c : cases) {
        std::string cmd = "cat " + quote(clip) + " | timeout 60 " + rendererCommand() + " --plugin " +
                          quote(KF_PASSTHROUGH_PLUGIN);
        for (const auto& a : c.args)
            cmd += " " + quote(a);
        const int status = std::system((cmd + " -y 2>" + quote(dir + "/.err")).c_str());
        const std::string err = slurp(dir + "/.err");
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        if (c.code == 0) {
            EXPECT_EQ(framesIn(c.args[3]), 10) << c.name;
        }
    }
}

// The picture attached to a song is no video: the render is refused with the way to make one.
TEST_F(RenderInputs, SoundWithCoverArtHasNoVideo) {
    makeClip("cover.png", "-f lavfi -i color=red:size=32x32 -frames:v 1");
    for (const char* song : {"song.mp3", "song.m4a"}) {
        const std::string clip =
            makeClip(song, "-f lavfi -i sine=duration=1 -i " + quote(dir + "/cover.png") +
                               " -map 0 -map 1 -c:v png -disposition:v attached_pic");
        Result r = passThrough({"-i", clip, "-o", dir + "/out.mp4"});
        EXPECT_EQ(r.code, 3) << song << ": " << r.err;
        EXPECT_NE(r.err.find("has no video stream; for a picture with this sound use -i cover.png --audio"),
                  std::string::npos)
            << song << ": " << r.err;
        EXPECT_FALSE(exists(dir + "/out.mp4")) << song;
    }
}

// Decoded frames as wide as the render whose rows are not a whole number of swscale's 64-byte blocks
// (which it wrote past the end of the picture buffer) come through whole.
TEST_F(RenderInputs, DecodedRowsOfAnyWidthStayInTheirBuffer) {
    for (const char* size : {"90x36", "88x36", "66x36"}) {
        const std::string clip =
            makeClip(std::string(size) + ".mkv",
                     "-f lavfi -i testsrc2=size=" + std::string(size) + ":rate=25:duration=0.2 -c:v ffv1");
        const std::string out = dir + "/out-" + size + ".mkv";
        Result r = passThrough({"-i", clip, "-o", out, "--codec", "ffv1", "-q"});
        EXPECT_EQ(r.code, 0) << size << ": " << r.err;
        EXPECT_EQ(framesIn(out), 5) << size;
    }
}

// PAL-shaped pixels (64:45, shown 16:9) keep their shape in every codec and container, and through a
// render at another size of the same shape.
TEST_F(RenderInputs, PixelShapeIsKept) {
    const std::string clip = makeClip(
        "wide.mkv", "-f lavfi -i testsrc2=size=90x72:rate=25:duration=0.2 -vf setsar=64/45 -c:v ffv1");
    const struct {
        const char* out;
        const char* codec;
        const char* size;
    } cases[] = {{"h264.mp4", "h264", "90x72"},     {"h264.mkv", "h264", "90x72"},
                 {"prores.mov", "prores", "90x72"}, {"png.mov", "png", "90x72"},
                 {"ffv1.mkv", "ffv1", "90x72"},     {"scaled.mp4", "h264", "180x144"}};
    for (const auto& c : cases) {
        const std::string out = dir + "/" + c.out;
        Result r = passThrough({"-i", clip, "-o", out, "--codec", c.codec, "--size", c.size, "-q"});
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(
            ffprobe(out, "-select_streams v -show_entries stream=sample_aspect_ratio,display_aspect_ratio"),
            "64:45,16:9")
            << c.out;
    }
}

// Interlaced video (a bar moving 4 pixels a field, two fields a frame) comes out without the teeth of its
// fields, one frame for each frame in, with a line saying so once; --no-deinterlace keeps the fields, and
// the tag that says which comes first.
TEST_F(RenderInputs, InterlacedVideoIsDeinterlaced) {
    const std::string clip = makeClip(
        "fields.mkv",
        "-f lavfi -i color=black:size=64x36:rate=50:duration=0.4 "
        "-vf geq=lum='if(between(X\\,N*4\\,N*4+8)\\,235\\,16)':cb=128:cr=128,interlace=scan=tff:lowpass=0 "
        "-c:v mpeg2video -flags +ilme+ildct -top 1 -q:v 2");
    ASSERT_GT(combing(clip), 30.0) << "the clip shows its fields";
    const struct {
        const char* out;
        std::vector<std::string> args;
        bool joined;
    } cases[] = {{"joined.mkv", {}, true}, {"fields.mkv", {"--no-deinterlace"}, false}};
    for (const auto& c : cases) {
        const std::string out = dir + "/out-" + c.out;
        std::vector<std::string> args = {"-i", clip, "-o", out, "--codec", "ffv1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = passThrough(args);
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(occurrences(r.err, "deinterlacer"), c.joined ? 1u : 0u) << r.err;
        if (c.joined) {
            EXPECT_LT(combing(out), 2.0) << c.out;
        } else {
            EXPECT_GT(combing(out), 30.0) << c.out;
            EXPECT_EQ(ffprobe(out, "-select_streams v -show_entries stream=field_order"), "tt") << c.out;
        }
        EXPECT_EQ(ffprobe(out, "-select_streams v -show_entries frame=pts_time"),
                  "0.000000\n0.040000\n0.080000\n0.120000\n0.160000\n0.200000\n0.240000\n0.280000\n0."
                  "320000\n0.360000")
            << c.out;
    }
}

} // namespace
