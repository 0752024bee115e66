// filaro-render end to end: the built binary renders the demo and real footage, writes videos, stills and
// contact sheets, and fails cleanly on bad input. One still is compared with the same frame rendered
// through the host library directly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "common/Image.h"
#include "kfhost/GLContext.h"
#include "kfhost/GLHelpers.h"
#include "kfhost/HostInstance.h"
#include "kfhost/PluginLibrary.h"
#include "kfhost/Png.h"
#include "pictures-in/DemoClip.h"

namespace {

using namespace rendertest;

// ---------------------------------------------------------------- rendering

TEST_F(Render, DemoRendersTheRequestedFramesAsH264) {
    const std::string out = dir + "/demo.mp4";
    Result r = run({"-o", out, "--size", "160x90", "--frames", "12"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("12 frames 160x90"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(out), std::string::npos) << "the summary says where the result is: " << r.out;
    EXPECT_EQ(r.err, "") << "no progress bar when standard error is not a terminal";
    const std::string p = probe(out);
    EXPECT_EQ(p, "h264,160,90,yuv420p,12");
    expectOnly({"demo.mp4"});
}

TEST_F(Render, SecondsAndFpsSetTheFrameCount) {
    const std::string out = dir + "/s.mkv";
    Result r = run({"-o", out, "--size", "96x54", "--fps", "8", "--seconds", "0.75", "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "") << "-q prints nothing";
    const std::string p = probe(out);
    EXPECT_EQ(p, "h264,96,54,yuv420p,6");
}

// A still written by the renderer equals the same frame rendered through kfhost directly: same demo frames,
// same host times, same parameters, the plug-in's clock following host time.
TEST_F(Render, StillMatchesTheSameFrameRenderedThroughTheHostLibrary) {
    const uint32_t W = 160, H = 90;
    const int frames = 7;
    Result r = run({"--stills", dir + "/stills", "--still-every", "3", "--frames", std::to_string(frames),
                    "--size", "160x90", "--set", "Density=80", "--set", "Render Scale=Full"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> stills = listDir(dir + "/stills");
    EXPECT_EQ(stills, (std::vector<std::string>{"frame_000000.png", "frame_000003.png", "frame_000006.png"}));

    setenv("FX_DEMO_CLOCK", "1", 1);
    kfhost::PluginLibrary lib(KF_PLUGIN_PATH);
    ASSERT_TRUE(lib.ok()) << lib.error();
    kfhost::GLContext ctx;
    ASSERT_TRUE(ctx.ok()) << ctx.error();
    kfhost::Framebuffer fb = kfhost::createFramebuffer(W, H);
    kfhost::Texture tex = kfhost::createTextureRGBA8(W, H, nullptr);
    kfhost::HostInstance inst(lib);
    ASSERT_TRUE(inst.instantiate(W, H));
    ASSERT_TRUE(inst.setParameter("Density", 80.0f));
    ASSERT_TRUE(inst.setParameter("Render_Scale", 1.0f));
    filaro::DemoClip clip;
    std::vector<uint8_t> px;
    for (int n = 0; n < frames; ++n) {
        const double t = n / 30.0;
        clip.render(t, W, H, px);
        kfhost::flipRowsRGBA8(px.data(), W, H);
        kfhost::updateTextureRGBA8(tex, px.data());
        kfhost::clearFramebuffer(fb, 0, 0, 0, 0);
        ASSERT_TRUE(inst.setTime(t));
        inst.setBeatInfo(120.0f, float(std::fmod(t * 120.0 / 60.0 / 4.0, 1.0)));
        ASSERT_TRUE(inst.processFrame(tex.asInput(), fb.fbo)) << "frame " << n;
    }
    std::vector<uint8_t> direct = kfhost::readPixelsRGBA8(fb);
    kfhost::flipRowsRGBA8(direct.data(), W, H);
    filaro::flattenOverBlack(direct); // stills show the picture over black, as the video does
    filaro::Image still = readPngTopDown(dir + "/stills/frame_000006.png");
    ASSERT_EQ(still.width, W);
    ASSERT_EQ(still.height, H);
    EXPECT_EQ(meanAbsDiff(still.rgba, direct), 0.0);
    // And the frame is not trivially empty.
    double sum = 0;
    for (uint8_t v : direct)
        sum += v;
    EXPECT_GT(sum / double(direct.size()), 10.0);
}

TEST_F(Render, SetChangesThePicture) {
    Result a = run({"--stills", dir + "/a", "--still-every", "4", "--frames", "5", "--size", "160x90"});
    ASSERT_EQ(a.code, 0) << a.err;
    // By display name, with a label, and by name: all three spellings are accepted.
    Result b = run({"--stills", dir + "/b", "--still-every", "4", "--frames", "5", "--size", "160x90",
                    "--set", "Mix=0", "--set", "Render Scale=Full", "--set", "Material=Sparks"});
    ASSERT_EQ(b.code, 0) << b.err;
    Result c = run({"--stills", dir + "/c", "--still-every", "4", "--frames", "5", "--size", "160x90"});
    ASSERT_EQ(c.code, 0) << c.err;
    filaro::Image ia = readPngTopDown(dir + "/a/frame_000004.png");
    filaro::Image ib = readPngTopDown(dir + "/b/frame_000004.png");
    filaro::Image ic = readPngTopDown(dir + "/c/frame_000004.png");
    EXPECT_GT(meanAbsDiff(ia.rgba, ib.rgba), 2.0);
    EXPECT_EQ(meanAbsDiff(ia.rgba, ic.rgba), 0.0) << "renders repeat frame for frame";
}

TEST_F(Render, RealClipDecodesAndRenders) {
    const std::string out = dir + "/walk.mp4";
    Result r = run({"-i", KF_FOOTAGE_PATH, "-o", out, "--size", "192x144", "--frames", "10", "--stills",
                    dir + "/st", "--still-every", "9"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("10 frames 192x144 at 10 fps"), std::string::npos) << r.out;
    filaro::Image still = readPngTopDown(dir + "/st/frame_000009.png");
    EXPECT_EQ(still.width, 192u);
    const std::string p = probe(out);
    EXPECT_EQ(p, "h264,192,144,yuv420p,10");
}

TEST_F(Render, AlphaCodecsKeepAlpha) {
    Result r = run({"-o", dir + "/a.mov", "--codec", "prores", "--size", "160x90", "--frames", "4"});
    ASSERT_EQ(r.code, 0) << r.err;
    Result p = run({"-o", dir + "/p.mov", "--codec", "png", "--size", "160x90", "--frames", "4"});
    ASSERT_EQ(p.code, 0) << p.err;
    // ProRes 4444 with its alpha plane (the decoder reports 10 or 12 bits).
    const std::string pr = probe(dir + "/a.mov");
    EXPECT_EQ(pr.rfind("prores,160,90,yuva444p", 0), 0u) << pr;
    EXPECT_EQ(pr.substr(pr.size() - 2), ",4") << pr;
    EXPECT_EQ(probe(dir + "/p.mov"), "png,160,90,rgba,4");
}

// A keyed picture of three bands, transparent, half covered and opaque, goes through the stand-in plug-in
// into each codec that keeps alpha; decoded again, every band has its coverage and its straight colour,
// exact for the lossless codecs and within ProRes's rounding to limited-range 12-bit YUV (a range it has no
// way to tag otherwise, so full-range values would show every colour stretched).
TEST_F(Render, AlphaCodecsKeepTheCoverageOfAKeyedInput) {
    const uint32_t W = 48, H = 16;
    const uint8_t colour[3] = {200, 100, 50};
    const auto coverage = [](uint32_t x) { return x < 16 ? 0 : x < 32 ? 128 : 255; };
    std::vector<uint8_t> px(W * H * 4, 0);
    for (uint32_t i = 0; i < W * H; ++i) {
        std::memcpy(&px[i * 4], colour, 3);
        px[i * 4 + 3] = uint8_t(coverage(i % W));
    }
    for (const char* name : {"/keyed_0.png", "/keyed_1.png"})
        ASSERT_TRUE(kfhost::writePng(dir + name, W, H, px, false));
    struct Case {
        const char *codec, *file;
        int colourTolerance;
    };
    for (const Case& c : {Case{"prores", "k.mov", 3}, Case{"png", "k.mov", 0}, Case{"ffv1", "k.mkv", 0}}) {
        const std::string out = dir + "/" + c.codec + "-" + c.file;
        Result r =
            run({"-i", dir + "/keyed_%d.png", "-o", out, "--codec", c.codec, "-q"}, KF_PASSTHROUGH_PLUGIN);
        ASSERT_EQ(r.code, 0) << c.codec << ": " << r.err;
        const std::string decoded = commandOutput(quote(KF_FFMPEG) + " -v error -i " + quote(out) +
                                                  " -frames:v 1 -f rawvideo -pix_fmt rgba -");
        ASSERT_EQ(decoded.size(), size_t(W * H * 4)) << c.codec;
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&decoded[((H / 2) * W + x) * 4]);
            EXPECT_NEAR(p[3], coverage(x), 1) << c.codec << " at x " << x;
            // Straight colour, within the rounding of taking the coverage off again.
            for (int ch = 0; ch < 3 && coverage(x) > 0; ++ch)
                EXPECT_NEAR(p[ch], colour[ch], c.colourTolerance + (coverage(x) < 255 ? 1 : 0))
                    << c.codec << " at x " << x << ", channel " << ch;
        }
    }
}

// Mix blends the finished look over the input, straight colour and coverage each: at Mix m both lie a share
// m of the way from the frame at Mix 0 to the one at Mix 1, within the rounding of 8-bit pictures (colour
// is compared where the coverage is at least one half, so that taking it off adds little to that rounding).
TEST_F(Render, MixBlendsTheLookOverTheInputByItsShare) {
    const auto still = [&](const std::string& mix) {
        const std::string stills = dir + "/mix-" + mix;
        Result r = run({"--stills", stills, "--stills-alpha", "--still-every", "4", "--frames", "5", "--size",
                        "160x90", "--set", "Mix=" + mix});
        EXPECT_EQ(r.code, 0) << r.err;
        return readPngTopDown(stills + "/frame_000004.png").rgba;
    };
    const std::vector<uint8_t> input = still("0"), look = still("1");
    ASSERT_EQ(input.size(), look.size());
    ASSERT_GT(meanAbsDiff(input, look), 5.0) << "the look and the input differ enough to tell a share";
    for (const double m : {0.25, 0.5, 0.75}) {
        std::ostringstream text;
        text << m;
        const std::vector<uint8_t> blend = still(text.str());
        ASSERT_EQ(blend.size(), input.size());
        double colour = 0, coverage = 0;
        for (size_t i = 0; i < blend.size(); i += 4) {
            const auto error = [&](size_t c) {
                return std::abs(blend[c] - ((1 - m) * input[c] + m * look[c]));
            };
            coverage = std::max(coverage, error(i + 3));
            if (std::min({input[i + 3], look[i + 3], blend[i + 3]}) >= 128)
                colour = std::max({colour, error(i), error(i + 1), error(i + 2)});
        }
        EXPECT_LE(coverage, 1.5) << "Mix " << m;
        EXPECT_LE(colour, 3.0) << "Mix " << m;
    }
}

// An image sequence with alpha goes in with its alpha: at Mix 0 the plug-in hands the input back, so the
// transparent corner stays transparent and the opaque centre stays opaque.
TEST_F(Render, ImageSequenceKeepsItsAlpha) {
    const uint32_t W = 64, H = 36;
    for (int i = 0; i < 5; ++i) {
        std::vector<uint8_t> px(W * H * 4, 0);
        for (uint32_t y = 4; y < 20; ++y)
            for (uint32_t x = 16; x < 48; ++x) {
                uint8_t* p = &px[(y * W + x) * 4];
                p[0] = 200, p[1] = uint8_t(40 * i), p[2] = 50, p[3] = 255;
            }
        char name[64];
        std::snprintf(name, sizeof name, "/seq_%03d.png", i);
        ASSERT_TRUE(kfhost::writePng(dir + name, W, H, px, false));
    }
    Result r = run({"-i", dir + "/seq_%03d.png", "--stills", dir + "/out", "--stills-alpha", "--still-every",
                    "4", "--set", "Mix=0", "--set", "Render_Scale=Full"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("5 frames 64x36"), std::string::npos) << r.out;
    filaro::Image img = readPngTopDown(dir + "/out/frame_000004.png");
    ASSERT_EQ(img.width, W);
    EXPECT_EQ(img.at(2, 2)[3], 0);
    EXPECT_EQ(img.at(32, 30)[3], 0) << "the picture is not upside down";
    EXPECT_EQ(img.at(32, 12)[3], 255);
    EXPECT_NEAR(img.at(32, 12)[0], 200, 2);
    EXPECT_NEAR(img.at(32, 12)[1], 160, 2);
}

TEST_F(Render, SweepMakesAContactSheet) {
    const std::string sheet = dir + "/sheet.png";
    Result r = run({"--sweep", "Density=5:200:3", "--sheet", sheet, "--size", "160x90", "--frames", "4",
                    "--sheet-width", "160"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(sheet), std::string::npos) << r.out;
    filaro::Image img = readPngTopDown(sheet);
    // 2 x 2 grid (three cells) of 160 x 90 with gaps, labels and a title; the cells differ.
    EXPECT_GE(img.width, 2u * 160);
    EXPECT_GE(img.height, 2u * 90);
    expectOnly({"sheet.png"});
    // Below the title strip (28 rows) the first cell starts at x 6; the second one cell and a gap (6)
    // further.
    double diff = 0;
    for (uint32_t y = 28; y < 28 + 90; ++y)
        for (uint32_t x = 0; x < 160; ++x)
            for (int c = 0; c < 3; ++c)
                diff += std::abs(int(img.at(6 + x, y)[c]) - int(img.at(6 + 166 + x, y)[c]));
    EXPECT_GT(diff / (90.0 * 160 * 3), 0.2) << "Density 5 and Density 102.5 look different";
    // Cell k is the still of the same frame with the sweep's value k set: two columns, each row of cells
    // a cell, its label (15 rows) and a gap below the title.
    const char* const values[] = {"5", "102.5", "200"};
    for (int k = 0; k < 3; ++k) {
        const std::string stills = dir + "/density-" + values[k];
        Result still = run({"--stills", stills, "--still-every", "3", "--size", "160x90", "--frames", "4",
                            "--set", std::string("Density=") + values[k]});
        ASSERT_EQ(still.code, 0) << still.err;
        const filaro::Image expected = readPngTopDown(stills + "/frame_000003.png");
        const uint32_t left = 6 + uint32_t(k % 2) * 166, top = 28 + uint32_t(k / 2) * (90 + 15 + 6);
        int differing = 0;
        for (uint32_t y = 0; y < 90; ++y)
            for (uint32_t x = 0; x < 160; ++x)
                differing += std::memcmp(img.at(left + x, top + y), expected.at(x, y), 3) != 0;
        EXPECT_EQ(differing, 0) << "pixels of cell " << k << " unlike the still with Density=" << values[k];
    }
}

TEST_F(Render, ListParamsShowsTheHostTable) {
    Result r = run({"--list-params"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("21 parameters"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Density"), std::string::npos);
    EXPECT_NE(r.out.find("5 .. 200"), std::string::npos);
    EXPECT_NE(r.out.find("\"Sparks\""), std::string::npos);
    EXPECT_NE(r.out.find("Motion Decay"), std::string::npos);
}

// ---------------------------------------------------------------- overwriting and interruption

TEST_F(Render, OverwriteNeedsY) {
    const std::string out = dir + "/o.mp4";
    ASSERT_EQ(run({"-o", out, "--size", "64x36", "--frames", "2"}).code, 0);
    struct stat before {};
    ::stat(out.c_str(), &before);
    std::ofstream(out, std::ios::app) << "marker";
    const std::string content = slurp(out);
    Result r = run({"-o", out, "--size", "64x36", "--frames", "3"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("already exists; add -y"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out), content) << "the existing file is untouched";
    Result y = run({"-o", out, "--size", "64x36", "--frames", "3", "-y"});
    EXPECT_EQ(y.code, 0) << y.err;
    EXPECT_NE(slurp(out), content);
    // Stills and sheets too.
    ASSERT_EQ(run({"--stills", dir + "/st", "--size", "64x36", "--frames", "1"}).code, 0);
    Result s = run({"--stills", dir + "/st", "--size", "64x36", "--frames", "1"});
    EXPECT_EQ(s.code, 2);
    EXPECT_NE(s.err.find("add -y"), std::string::npos) << s.err;
}

TEST_F(Render, InterruptRemovesThePartialFile) {
    const std::string out = dir + "/long.mp4";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
#if defined(__SANITIZE_ADDRESS__)
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // as rendererCommand() does
#endif
        execl(FILARO_RENDER_EXE, FILARO_RENDER_EXE, "--plugin", KF_PLUGIN_PATH, "-o", out.c_str(), "--size",
              "64x36", "--frames", "100000", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the partial file is there and frames are being written.
    bool started = false;
    for (int i = 0; i < 600 && !started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& n : listDir(dir))
            if (n.find(".partial") != std::string::npos)
                started = true;
    }
    ASSERT_TRUE(started) << "no partial file appeared";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    expectOnly({});
}

// ---------------------------------------------------------------- bad input

TEST_F(Render, MissingInput) {
    Result r = run({"-i", dir + "/nope.mp4", "-o", dir + "/x.mp4"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("cannot open input '" + dir + "/nope.mp4': No such file"), std::string::npos)
        << r.err;
    expectOnly({});
}

TEST_F(Render, UnreadableInput) {
    std::ofstream(dir + "/junk.mp4") << "this is not a video file at all";
    Result r = run({"-i", dir + "/junk.mp4", "-o", dir + "/x.mp4"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("junk.mp4"), std::string::npos) << r.err;
    expectOnly({"junk.mp4"});
}

TEST_F(Render, UnknownParameterListsTheValidNames) {
    Result r = run({"-o", dir + "/x.mp4", "--set", "Bogus=1"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("unknown parameter 'Bogus'; valid names: Density, Width,"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Render_Scale"), std::string::npos) << r.err;
    expectOnly({});
}

TEST_F(Render, ValueOutOfRangeSaysTheRange) {
    Result r = run({"-o", dir + "/x.mp4", "--set", "Density=500"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("Density=500 is out of range; Density takes 5 .. 200"), std::string::npos) << r.err;
    Result o = run({"-o", dir + "/x.mp4", "--set", "Material=Lava"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("not a choice"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("\"Sparks\""), std::string::npos) << o.err;
    Result s = run({"--sweep", "Density=1:300:4"});
    EXPECT_EQ(s.code, 2);
    EXPECT_NE(s.err.find("5 .. 200"), std::string::npos) << s.err;
    expectOnly({});
}

TEST_F(Render, BadSizeAndFrameCount) {
    for (const char* size : {"0x90", "abc", "160", "100000x90", "-160x90"}) {
        Result r = run({"-o", dir + "/x.mp4", "--size", size});
        EXPECT_EQ(r.code, 2) << size;
        EXPECT_NE(r.err.find("--size"), std::string::npos) << r.err;
    }
    for (const char* frames : {"0", "-3", "2.5", "many"}) {
        Result r = run({"-o", dir + "/x.mp4", "--frames", frames});
        EXPECT_EQ(r.code, 2) << frames;
        EXPECT_NE(r.err.find("--frames"), std::string::npos) << r.err;
    }
    Result odd = run({"-o", dir + "/x.mp4", "--size", "161x91", "--frames", "1"});
    EXPECT_EQ(odd.code, 2);
    EXPECT_NE(odd.err.find("even"), std::string::npos) << odd.err;
    expectOnly({});
}

// A codec the output's container cannot hold is refused, and the advice names only containers that can.
TEST_F(Render, CodecTheContainerCannotHoldNamesOnesThatCan) {
    struct Case {
        const char *output, *codec, *advice;
    };
    for (const Case& c : {Case{"x.mp4", "prores", "use .mov or .mkv"}, Case{"x.mov", "ffv1", "use .mkv"}}) {
        Result r = run({"-o", dir + "/" + c.output, "--codec", c.codec, "--frames", "1", "--size", "64x36"});
        EXPECT_EQ(r.code, 2) << c.codec;
        EXPECT_NE(r.err.find(c.advice), std::string::npos) << r.err;
    }
    expectOnly({});
}

TEST_F(Render, OutputFolderThatCannotBeWritten) {
    std::ofstream(dir + "/file") << "x";
    Result r = run({"-o", dir + "/file/x.mp4", "--frames", "1", "--size", "64x36"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    Result m = run({"-o", dir + "/missing/x.mp4", "--frames", "1", "--size", "64x36"});
    EXPECT_EQ(m.code, 4);
    EXPECT_NE(m.err.find("does not exist"), std::string::npos) << m.err;
    Result s = run({"--stills", dir + "/file/st", "--frames", "1", "--size", "64x36"});
    EXPECT_EQ(s.code, 4);
    expectOnly({"file"});
}

TEST_F(Render, PluginThatDoesNotLoad) {
    std::string cmd = rendererCommand() + " --plugin " + quote(dir + "/libNothing.so") + " -o " +
                      quote(dir + "/x.mp4") + " 2>" + quote(dir + "/.err");
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 5);
    const std::string err = slurp(dir + "/.err");
    EXPECT_NE(err.find("cannot load plug-in '" + dir + "/libNothing.so'"), std::string::npos) << err;
    std::ofstream(dir + "/libFake.so") << "not a library";
    cmd = rendererCommand() + " --plugin " + quote(dir + "/libFake.so") + " -o " + quote(dir + "/x.mp4") +
          " 2>" + quote(dir + "/.err");
    status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 5);
    std::remove((dir + "/.err").c_str());
    expectOnly({"libFake.so"});
}

// A plug-in that refuses to instantiate, or fails in the middle of a render: a clear message, exit code 1
// and no output file (the partial video is removed).
TEST_F(Render, PluginFailuresLeaveNoOutput) {
    auto runFailing = [&](const char* mode) {
        std::string cmd = "KF_FAKE_FAIL=" + std::string(mode) + " " + rendererCommand() + " --plugin " +
                          quote(KF_PASSTHROUGH_PLUGIN) + " -o " + quote(dir + "/x.mp4") +
                          " --size 64x36 --frames 20" + " --stills " + quote(dir + "/st") +
                          " --still-every 100 2>" + quote(dir + "/.err");
        Result r;
        const int status = std::system(cmd.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = slurp(dir + "/.err");
        std::remove((dir + "/.err").c_str());
        return r;
    };
    Result inst = runFailing("instantiate");
    EXPECT_EQ(inst.code, 1);
    EXPECT_NE(inst.err.find("failed to instantiate at 64x36"), std::string::npos) << inst.err;
    Result frame = runFailing("frame:5");
    EXPECT_EQ(frame.code, 1);
    EXPECT_NE(frame.err.find("frame 5: the plug-in failed to process the frame"), std::string::npos)
        << frame.err;
    // The stills folder was made (and holds frame 0, a complete file); no video, no partial file.
    expectOnly({"st"});
    EXPECT_EQ(listDir(dir + "/st"), std::vector<std::string>{"frame_000000.png"});
}

} // namespace
