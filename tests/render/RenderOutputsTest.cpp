// filaro-render never destroys a file and never calls a broken result a success: pictures that cannot be
// written whole stop the render, and a render that would write over its own input is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "RenderTestSupport.h"

namespace {

using namespace rendertest;

class RenderOutputs : public Render {};

// A file-size limit stands in for a full disk: the first picture that does not fit stops the render with
// exit code 4 naming it, and neither it nor its temporary file is left behind.
TEST_F(RenderOutputs, PicturesThatCannotBeWrittenWholeStopTheRender) {
    const struct {
        const char* name;
        std::string args;
        std::string file; // the picture that cannot be written
    } cases[] = {
        {"stills", "--stills " + quote(dir + "/stills") + " --still-every 1 --frames 3",
         "stills/frame_000000.png"},
        {"sheet", "--sweep Density=5:200:2 --frames 2 --sheet " + quote(dir + "/sheet.png"), "sheet.png"},
    };
    for (const auto& c : cases) {
        // 8 blocks of 512 bytes: less than any of these pictures.
        const std::string cmd = "trap '' XFSZ; ulimit -f 8; exec " + rendererCommand() + " --plugin " +
                                quote(KF_PLUGIN_PATH) + " --size 160x90 -q " + c.args + " 2>" +
                                quote(dir + "/.err");
        const int status = std::system(("sh -c " + quote(cmd)).c_str());
        const std::string err = slurp(dir + "/.err");
        EXPECT_EQ(WEXITSTATUS(status), 4) << c.name << ": " << err;
        EXPECT_NE(err.find("cannot write '" + dir + "/" + c.file + "'"), std::string::npos)
            << c.name << ": " << err;
        std::remove((dir + "/.err").c_str());
    }
    EXPECT_EQ(listDir(dir + "/stills"), std::vector<std::string>{});
    expectOnly({"stills"});
}

// Bad usage (exit 2) that left a file the render reads destroyed, or rendered the demo clip in its place: an
// empty input name; a video, sheet or stills written onto the input, the --audio file, a picture of the
// input's sequence or the plug-in, under any spelling or link.
TEST_F(RenderOutputs, WritingOverWhatTheRenderReadsIsRefused) {
    const std::string clip =
        makeClip("same.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.2 -c:v ffv1");
    const std::string track = makeClip("track.mp4", "-f lavfi -i sine=duration=0.2 -c:a aac");
    const std::string plugin = dir + "/plugin.so";
    ASSERT_EQ(std::system(("cp " + quote(KF_PLUGIN_PATH) + " " + quote(plugin)).c_str()), 0);
    ASSERT_EQ(::link(clip.c_str(), (dir + "/link.mkv").c_str()), 0);
    ASSERT_EQ(::symlink(clip.c_str(), (dir + "/symlink.mkv").c_str()), 0);
    ASSERT_EQ(::link(track.c_str(), (dir + "/track-link.mp4").c_str()), 0);
    ASSERT_EQ(::symlink(track.c_str(), (dir + "/track-symlink.mp4").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/x").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/pictures").c_str(), 0755), 0);
    const std::string picture =
        makeClip("pictures/frame_000000.png", "-f lavfi -i testsrc2=size=64x36 -frames:v 1");
    const std::string secondPicture =
        makeClip("pictures/frame_000001.png", "-f lavfi -i testsrc2=size=64x36 -frames:v 1");
    const std::string sequence = dir + "/pictures/frame_%06d.png";
    const std::vector<std::string> kept = {clip, track, picture, secondPicture, plugin};
    std::vector<std::string> before;
    for (const auto& f : kept)
        before.push_back(slurp(f));
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
        std::string plugin = KF_PLUGIN_PATH; // the plug-in the render loads
    } cases[] = {
        {"empty input", {"-i", "", "-o", dir + "/demo.mp4"}, "--input: the name is empty"},
        {"same name", {"-i", clip, "-o", clip}, "is the input"},
        {"other spelling", {"-i", clip, "-o", dir + "/x/../same.mkv"}, "is the input"},
        {"hard link", {"-i", clip, "-o", dir + "/link.mkv"}, "is the input"},
        {"symlink", {"-i", clip, "-o", dir + "/symlink.mkv"}, "is the input"},
        {"sheet", {"-i", picture, "--sweep", "Density=5:200:2", "--sheet", picture}, "is the input"},
        {"stills", {"-i", picture, "--stills", dir + "/pictures"}, "written over the input"},
        {"audio, same name", {"-i", clip, "--audio", track, "-o", track}, "is the --audio file"},
        {"audio, other spelling",
         {"-i", clip, "--audio", track, "-o", dir + "/x/../track.mp4"},
         "is the --audio file"},
        {"audio, hard link",
         {"-i", clip, "--audio", track, "-o", dir + "/track-link.mp4"},
         "is the --audio file"},
        {"audio, symlink",
         {"-i", clip, "--audio", dir + "/track-symlink.mp4", "-o", track},
         "is the --audio file"},
        {"sequence's sheet",
         {"-i", sequence, "--sweep", "Density=5:200:2", "--sheet", secondPicture},
         "is the input"},
        {"sequence's stills", {"-i", sequence, "--stills", dir + "/x/../pictures"}, "written over the input"},
        {"plug-in", {"-i", clip, "-o", plugin}, "is the plug-in", plugin},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-y", "-q"});
        Result r = run(args, c.plugin);
        EXPECT_EQ(r.code, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(slurp(kept[i]), before[i]) << kept[i];
    expectOnly({"link.mkv", "pictures", "plugin.so", "same.mkv", "symlink.mkv", "track-link.mp4",
                "track-symlink.mp4", "track.mp4", "x"});
}

// Hidden partial files left by runs that were killed are removed when a render writes beside them, those of a
// process still running are not, and nobody else's are touched.
TEST_F(RenderOutputs, PartialFilesOfEndedRunsAreRemoved) {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string gone = std::to_string(child), running = std::to_string(getpid());
    ASSERT_EQ(::mkdir((dir + "/st").c_str(), 0755), 0);
    const struct {
        std::string name;
        bool removed;
    } cases[] = {{".x.mp4.partial-" + gone, true},
                 {"st/.frame_000000.png.partial-" + gone, true},
                 {".x.mp4.partial-" + running, false},
                 {".other.mp4.partial-" + gone, false}};
    for (const auto& c : cases)
        std::fclose(std::fopen((dir + "/" + c.name).c_str(), "w"));
    Result r = run({"-o", dir + "/x.mp4", "--stills", dir + "/st", "--size", "64x36", "--frames", "2", "-q"},
                   KF_PASSTHROUGH_PLUGIN);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const auto& c : cases)
        EXPECT_EQ(exists(dir + "/" + c.name), !c.removed) << c.name;
}

// Every codec's video says what its pixels are: the input's Rec. 709 tags for YUV, and for RGB codecs full
// range RGB with the input's primaries and transfer (ProRes and PNG in MOV carried none).
TEST_F(RenderOutputs, EveryCodecCarriesTheColourTags) {
    const std::string clip =
        makeClip("tagged.mp4", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.2 -c:v libx264 "
                               "-color_primaries bt709 -color_trc bt709 -colorspace bt709");
    const struct {
        const char* out;
        const char* codec;
        const char* tags; // range, matrix, transfer, primaries
    } cases[] = {{"h264.mp4", "h264", "tv,bt709,bt709,bt709"},
                 {"prores.mov", "prores", "tv,bt709,bt709,bt709"},
                 {"png.mov", "png", "pc,gbr,bt709,bt709"},
                 {"ffv1.mkv", "ffv1", "pc,gbr,bt709,bt709"}};
    for (const auto& c : cases) {
        const std::string out = dir + "/" + c.out;
        Result r = run({"-i", clip, "-o", out, "--codec", c.codec, "-q"}, KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(ffprobe(out, "-select_streams v -show_entries "
                               "stream=color_range,color_primaries,color_transfer,color_space"),
                  c.tags)
            << c.out;
    }
}

// The luma of a video's first frame as 10-bit codes, as FFmpeg's tool converts it.
std::vector<uint16_t> lumaOfFirstFrame(const std::string& file, size_t pixels) {
    const std::string raw = commandOutput(quote(KF_FFMPEG) + " -v error -i " + quote(file) +
                                          " -frames:v 1 -f rawvideo -pix_fmt yuv444p10le -");
    std::vector<uint16_t> luma(pixels);
    if (raw.size() < pixels * 2)
        return {};
    std::memcpy(luma.data(), raw.data(), pixels * 2);
    return luma;
}

// A 10-bit ramp of 64 codes, one every two columns, through the real plug-in at Mix 0 keeps every level in
// every codec that holds more than 8 bits (at 8 bits it came out as 19 levels, up to 2 codes off), and the
// stills made beside such a video are 8-bit pictures of the same ramp.
TEST_F(RenderOutputs, DeepInputsKeepTheirLevels) {
    constexpr int kWidth = 128, kHeight = 32, kFirstCode = 400, kCodes = 64;
    const std::string ramp = makeClip("ramp.mkv", "-f lavfi -i color=c=black:s=128x32:r=10:d=0.3,"
                                                  "format=yuv444p10le,geq=lum='400+floor(X/2)':cb=512:cr=512 "
                                                  "-c:v ffv1");
    const std::vector<uint16_t> input = lumaOfFirstFrame(ramp, kWidth * kHeight);
    ASSERT_EQ(input[kWidth - 1], kFirstCode + kCodes - 1);
    for (const char* codec : {"prores", "ffv1", "png"}) {
        const std::string out = dir + "/" + codec + (std::string(codec) == "ffv1" ? ".mkv" : ".mov");
        const Result r = run({"-i", ramp, "-o", out, "--codec", codec, "--set", "Mix=0", "-q"});
        ASSERT_EQ(r.code, 0) << codec << ": " << r.err;
        const std::vector<uint16_t> output = lumaOfFirstFrame(out, input.size());
        ASSERT_EQ(output.size(), input.size()) << codec;
        int worst = 0;
        for (size_t i = 0; i < input.size(); ++i)
            worst = std::max(worst, std::abs(int(output[i]) - int(input[i])));
        EXPECT_LE(worst, 1) << codec;
        const std::set<uint16_t> levels(output.begin(), output.begin() + kWidth);
        EXPECT_EQ(levels.size(), size_t(kCodes)) << codec;
    }
    const Result r = run({"-i", ramp, "-o", dir + "/with-stills.mkv", "--codec", "ffv1", "--stills",
                          dir + "/stills", "--set", "Mix=0", "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    const filaro::Image still = readPngTopDown(dir + "/stills/frame_000000.png");
    ASSERT_EQ(still.width, uint32_t(kWidth));
    for (uint32_t x = 0; x < still.width; ++x) {
        // Limited-range luma to full-range 8-bit grey.
        const double grey = (input[x] - 64) * 255.0 / 876.0;
        EXPECT_NEAR(still.at(x, kHeight / 2)[0], grey, 1.0) << "column " << x;
    }
}

// Without -o the video lies beside the input, in its codec's own container.
TEST_F(RenderOutputs, DefaultOutputIsBesideTheInputInTheCodecsContainer) {
    ASSERT_EQ(::mkdir((dir + "/in").c_str(), 0755), 0);
    const std::string clip =
        makeClip("in/clip.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.2 -c:v ffv1");
    const struct {
        const char* codec;
        const char* out;
    } cases[] = {{"h264", "clip-filaro.mp4"},
                 {"prores", "clip-filaro.mov"},
                 {"png", "clip-filaro.mov"},
                 {"ffv1", "clip-filaro.mkv"}};
    for (const auto& c : cases) {
        Result r = run({"-i", clip, "--codec", c.codec, "-q", "-y"}, KF_PASSTHROUGH_PLUGIN);
        EXPECT_EQ(r.code, 0) << c.codec << ": " << r.err;
        EXPECT_TRUE(exists(dir + "/in/" + c.out)) << c.codec;
    }
}

// PNG video into MP4, which players do not take, is refused like the other pairs the container cannot hold.
TEST_F(RenderOutputs, PngVideoIntoMp4IsRefused) {
    const Result r = run({"-o", dir + "/png.mp4", "--codec", "png", "-q"}, KF_PASSTHROUGH_PLUGIN);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("an mp4 file cannot hold png video; use .mov"), std::string::npos) << r.err;
    expectOnly({});
}

// Pictures stored turned stand upright, as FFmpeg's own tool shows them, in outputs that cannot keep the
// turn as a tag (this FFmpeg writes none into Matroska; PNG has none): a .mkv video and stills.
TEST_F(RenderOutputs, PicturesStoredTurnedStandUprightWhereTheTurnCannotBeKept) {
    const std::string upright =
        makeClip("upright.mp4", "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.2 -c:v libx264");
    // FFmpeg's tool turns the tag into the stream's display matrix when it copies the stream.
    const std::string clip =
        makeClip("turned.mp4", "-i " + quote(upright) + " -c copy -metadata:s:v rotate=90");
    const std::string shown = makeClip("shown.png", "-i " + quote(clip) + " -frames:v 1");
    const filaro::Image reference = readPngTopDown(shown);
    ASSERT_EQ(reference.width, 90u);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string firstPicture; // made from the output
    } cases[] = {
        {"mkv", {"-o", dir + "/turned.mkv", "--codec", "ffv1"}, "mkv.png"},
        {"stills", {"--stills", dir + "/stills"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-i", clip};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args, KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find("they are turned upright"), std::string::npos) << c.name << ": " << r.err;
        const std::string picture =
            c.firstPicture.empty()
                ? dir + "/stills/frame_000000.png"
                : makeClip(c.firstPicture, "-i " + quote(dir + "/turned.mkv") + " -frames:v 1");
        const filaro::Image got = readPngTopDown(picture);
        EXPECT_EQ(got.width, reference.width) << c.name;
        EXPECT_LT(meanAbsDiff(got.rgba, reference.rgba), 2.0) << c.name;
    }
    EXPECT_EQ(ffprobe(dir + "/turned.mkv", "-select_streams v -show_entries stream_side_data=rotation"), "");
}

// Stills and sheet cells are what a player shows of the video, as FFmpeg's own tool makes a picture of it:
// upright also where the video keeps the turn as a tag (.mp4, .mov), and stretched across to the display
// aspect where the pixels are not square (PNG viewers show pixels square).
TEST_F(RenderOutputs, StillsAndSheetCellsLookAsTheVideoIsShown) {
    const std::string upright =
        makeClip("upright.mp4", "-f lavfi -i testsrc2=size=160x90:rate=25:duration=0.2 -c:v libx264");
    const std::string turnedMp4 =
        makeClip("turned.mp4", "-i " + quote(upright) + " -c copy -metadata:s:v rotate=90");
    const std::string turnedMov =
        makeClip("turned.mov", "-i " + quote(upright) + " -c copy -metadata:s:v rotate=90");
    const std::string wide = makeClip(
        "wide.mkv", "-f lavfi -i testsrc2=size=90x72:rate=25:duration=0.2 -vf setsar=64/45 -c:v ffv1");
    const struct {
        const char* name;
        std::string input, output;
        const char* shownAs; // FFmpeg's filter that shows the stored picture
        std::string picture; // of the render, compared with FFmpeg's
    } cases[] = {
        {"turned mp4", turnedMp4, "out.mp4", "null", "stills/frame_000000.png"},
        {"turned mov", turnedMov, "out.mov", "null", "stills/frame_000000.png"},
        {"turned sheet cell", turnedMp4, "out.mp4", "null", "cell.png"},
        {"64:45 pixels", wide, "out.mkv", "format=rgba,scale=iw*sar:ih", "stills/frame_000000.png"},
    };
    for (const auto& c : cases) {
        const std::string shown =
            makeClip("shown.png", "-i " + quote(c.input) + " -vf " + c.shownAs + " -frames:v 1");
        const filaro::Image reference = readPngTopDown(shown);
        std::system(("rm -rf " + quote(dir + "/stills")).c_str());
        const std::string sheet = dir + "/sheet.png";
        const Result r = run({"-i", c.input, "-o", dir + "/" + c.output, "-y", "-q", "--stills",
                              dir + "/stills", "--sweep", "Level=0:1:2", "--sheet", sheet, "--sheet-frame",
                              "0", "--sheet-width", std::to_string(reference.width)},
                             KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        // A sheet's first cell lies below its title, 28 pixels high, and a 6-pixel gap.
        makeClip("cell.png", "-i " + quote(sheet) + " -vf crop=" + std::to_string(reference.width) + ":" +
                                 std::to_string(reference.height) + ":6:28");
        const filaro::Image got = readPngTopDown(dir + "/" + c.picture);
        EXPECT_EQ(got.width, reference.width) << c.name;
        EXPECT_EQ(got.height, reference.height) << c.name;
        if (got.width == reference.width && got.height == reference.height) {
            EXPECT_LT(meanAbsDiff(got.rgba, reference.rgba), 2.0) << c.name;
        }
    }
}

// The input's subtitles are copied, on their times, into a container that takes their codec, with or
// without the sound; where they cannot go, one line says why.
TEST_F(RenderOutputs, SubtitlesGoWhereTheyCanBeCopied) {
    const std::string subtitles = dir + "/talk.srt";
    ASSERT_EQ(
        std::system(("printf '1\\n00:00:00,200 --> 00:00:00,300\\nhello\\n' >" + quote(subtitles)).c_str()),
        0);
    const std::string clip =
        makeClip("talk.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -f lavfi "
                             "-i sine=duration=0.4 -i " +
                                 quote(subtitles) + " -map 0 -map 1 -map 2 -c:v ffv1 -c:s copy");
    const std::string song = makeClip("song.wav", "-f lavfi -i sine=duration=0.4");
    const struct {
        const char* out;
        std::vector<std::string> options;
        bool kept;
        const char* said;
    } cases[] = {{"kept.mkv", {}, true, ""},
                 {"silent.mkv", {"--no-audio"}, true, ""},
                 {"kept.mp4", {}, false, "a .mp4 file cannot hold subrip subtitles"},
                 {"song.mkv", {"--audio", song}, false, "which --audio replaces"}};
    for (const auto& c : cases) {
        const std::string out = dir + "/" + c.out;
        std::vector<std::string> args = {"-i", clip, "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = run(args, KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(r.err.find("subtitles are left out") == std::string::npos, c.kept)
            << c.out << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.out << ": " << r.err;
        const std::string copied =
            commandOutput(quote(KF_FFMPEG) + " -v error -i " + quote(out) + " -map 0:s? -f srt -");
        EXPECT_EQ(copied.find("00:00:00,200 --> 00:00:00,300\nhello") != std::string::npos, c.kept)
            << c.out << ": " << copied;
    }
}

// Sound the container cannot hold as it is (FLAC in MP4 and MOV, Opus in MOV) becomes the container's own
// AAC, said in one line; sound it can hold is copied, AAC with the packet that primes its decoder.
TEST_F(RenderOutputs, SoundGoesIntoEveryContainer) {
    const std::string picture = "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -f lavfi -i "
                                "sine=duration=0.4:sample_rate=48000 ";
    const struct {
        const char* input;
        const char* clip;
        const char* out;
        const char* codec;
        const char* said;
    } cases[] = {{"flac.mkv", "-c:v ffv1 -c:a flac", "flac.mp4", "aac", "flac to aac"},
                 {"flac.mkv", "-c:v ffv1 -c:a flac", "flac.mov", "aac", "flac to aac"},
                 {"opus.mkv", "-c:v ffv1 -c:a libopus", "opus.mov", "aac", "opus to aac"},
                 {"opus.mkv", "-c:v ffv1 -c:a libopus", "opus.mp4", "opus", ""},
                 {"aac.mp4", "-c:v libx264 -c:a aac", "aac.mp4", "aac", ""}};
    for (const auto& c : cases) {
        const std::string clip = makeClip(c.input, picture + c.clip);
        const std::string out = dir + "/out-" + c.out;
        Result r = run({"-i", clip, "-o", out}, KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << c.out << ": " << r.err;
        EXPECT_EQ(ffprobe(out, "-select_streams a -show_entries stream=codec_name"), c.codec) << c.out;
        EXPECT_EQ(r.err.find("cannot hold the sound of '" + clip + "' as it is: " + std::string(c.said)) !=
                      std::string::npos,
                  *c.said != 0)
            << c.out << ": " << r.err;
    }
    const std::string firstPacket = "-select_streams a -read_intervals %+#1 -show_entries packet=pts";
    const std::string first = ffprobe(dir + "/out-aac.mp4", firstPacket);
    EXPECT_EQ(first.substr(0, first.find(',')), "-1024") << "AAC's priming packet stays";
}

} // namespace
