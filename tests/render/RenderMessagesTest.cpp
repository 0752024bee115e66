// What filaro-render says: options taken as people type them, plain counts, warnings for options that do
// nothing and for what the output leaves out or converts (naming the file it comes from), and a word when a
// sweep's cells all look the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderTestSupport.h"

namespace {

using namespace rendertest;

class RenderMessages : public Render {};

TEST_F(RenderMessages, OptionsAndTheirMessages) {
    const std::string clip =
        makeClip("clip.mkv", "-f lavfi -i testsrc2=size=64x36:rate=25:duration=0.4 -c:v ffv1");
    const std::string subtitles = dir + "/talk.srt";
    ASSERT_EQ(
        std::system(("printf '1\\n00:00:00,000 --> 00:00:00,300\\nhello\\n' >" + quote(subtitles)).c_str()),
        0);
    const std::string subtitled =
        makeClip("subtitled.mkv", "-i " + quote(clip) + " -i " + quote(subtitles) + " -map 0 -map 1 -c copy");
    makeClip("beat.flac", "-f lavfi -i sine=duration=0.4:sample_rate=48000");
    ASSERT_EQ(std::system(("cp " + quote(KF_PASSTHROUGH_PLUGIN) + " " + quote(dir + "/plug.so")).c_str()), 0);
    const std::string plugin = KF_PLUGIN_PATH, passThrough = KF_PASSTHROUGH_PLUGIN;
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string plugin;
        int code;
        const char* said; // on standard output or error
    } cases[] = {
        {"shorter than a frame",
         {"-i", clip, "--seconds", "0.001", "-o", "a.mp4"},
         passThrough,
         0,
         "1 frame 64x36"},
        {"plug-in in this folder", {"--frames", "1", "-o", "b.mp4"}, "plug.so", 0, "1 frame 640x360"},
        {"crf with ProRes",
         {"--codec", "prores", "--crf", "20", "--frames", "1", "-o", "c.mov"},
         passThrough,
         0,
         "--crf does nothing with --codec prores"},
        {"sheet without sweep",
         {"--sheet", "s.png", "--frames", "1", "-o", "d.mp4"},
         passThrough,
         0,
         "--sheet does nothing without --sweep"},
        {"stills alpha without stills",
         {"--stills-alpha", "--frames", "1", "-o", "e.mp4"},
         passThrough,
         0,
         "--stills-alpha does nothing without --stills"},
        {"device -1", {"--device", "-1", "--frames", "1", "-o", "f.mp4"}, passThrough, 5, "no GL device -1"},
        {"stills named like a picture",
         {"--stills", "shot.png", "--frames", "1"},
         passThrough,
         2,
         "--stills 'shot.png' names a picture"},
        {"subtitles", {"-i", subtitled, "-o", "g.mp4"}, passThrough, 0, "subtitles are left out of the video: a .mp4 file cannot hold subrip subtitles"},
        {"--audio into a container that cannot hold it",
         {"-i", clip, "--audio", "beat.flac", "-o", "i.mp4"},
         passThrough,
         0,
         "a .mp4 file cannot hold the sound of 'beat.flac' as it is: flac to aac"},
        {"sweep of cells alike",
         {"--sweep", "Material=Fragment,Solid", "--size", "96x54", "--frames", "2", "--sheet", "h.png"},
         plugin,
         0,
         "every cell of the Material sweep is the same picture: Material changes nothing in frame 1 with "
         "these "
         "settings; it shapes the debris, which needs --set Scope=Person"},
    };
    char here[PATH_MAX];
    ASSERT_TRUE(::getcwd(here, sizeof here));
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("-y");
        Result r = run(args, c.plugin);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.name << ": " << r.out << r.err;
    }
    ASSERT_EQ(::chdir(here), 0);
}

// The help is written for a person: each option's value by its name alone, ranges and exclusions said in
// words, none of the parser's notation.
TEST_F(RenderMessages, HelpReadsAsText) {
    Result r = run({"--help"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"  -i, --input PATH ", "  --bpm BPM|auto ", "  --crf Q ", "  --frames N ",
                             "  --set NAME=VALUE ", "  -h, --help "})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const char* notation : {"Excludes:", "INT in", "FLOAT", "{auto}", " OR ", "TEXT", "Print this"})
        EXPECT_EQ(r.out.find(notation), std::string::npos) << notation << "\n" << r.out;
}

// A rate typed as a ratio is taken, and 29.97 is the NTSC rate it stands for.
TEST_F(RenderMessages, NtscRatesAreExact) {
    for (const char* fps : {"30000/1001", "29.97"}) {
        const std::string out = dir + "/out.mp4";
        Result r =
            run({"--fps", fps, "--frames", "3", "--no-audio", "-o", out, "-y", "-q"}, KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << fps << ": " << r.err;
        EXPECT_EQ(ffprobe(out, "-select_streams v -show_entries stream=r_frame_rate"), "30000/1001") << fps;
    }
}

} // namespace
