// The preview page in a real browser: the picture follows the sliders, a broken expression is shown
// beside its field, the Render button's file holds the frame the page showed, holding C or the compare
// button shows the input, playing moves on at a rate the page shows, and the meters follow the sound.
#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "PreviewTestSupport.h"

namespace {

using previewtest::Browser;
using previewtest::json;
using previewtest::Preview;

constexpr double kWait = 120; // seconds for a picture or a render on a loaded two-core machine

// The frame the tests look at lies inside the first run-up, so the preview draws it from the clip's first
// frame, as a render does.
constexpr int kFrame = 10;

class PreviewPage : public rendertest::Render {
protected:
    // A moving test picture with a beeping tone, two seconds by default, small so that the page answers
    // quickly.
    std::string clip(const std::string& seconds = "2") {
        return makeClip("clip.mp4", "-f lavfi -i testsrc2=size=160x90:rate=15 -f lavfi -i "
                                    "sine=frequency=220:beep_factor=4 -t " +
                                        seconds + " -c:v libx264 -pix_fmt yuv420p -c:a aac");
    }

    // The page open in the browser, with its first picture.
    void openPage(Preview& preview, Browser& browser) {
        ASSERT_TRUE(preview.serving()) << preview.errors();
        ASSERT_TRUE(browser.ready()) << browser.error();
        browser.open(preview.url());
        ASSERT_TRUE(browser.waitFor("return +(document.body.dataset.shown || 0) > 0;", kWait))
            << preview.errors();
    }

    int picturesShown(Browser& b) {
        return std::atoi(b.run("return document.body.dataset.shown || '0';").get<std::string>().c_str());
    }

    // Runs `script` in the page and waits for the picture drawn after it.
    bool redrawAfter(Browser& b, const std::string& script, const json& args = json::array()) {
        const int before = picturesShown(b);
        b.run(script, args);
        return b.waitFor("return +(document.body.dataset.shown || 0) > arguments[0] && "
                         "!document.querySelector('#failure').textContent;",
                         kWait, json::array({before}));
    }

    bool scrubTo(Browser& b, int frame) {
        return redrawAfter(b,
                           "const t = document.getElementById('timeline'); t.value = arguments[0];"
                           "t.dispatchEvent(new Event('input'));",
                           json::array({frame}));
    }

    bool moveSlider(Browser& b, const std::string& parameter, double value) {
        return redrawAfter(
            b,
            "const s = document.getElementById('param-' + arguments[0]); s.value = arguments[1];"
            "s.dispatchEvent(new Event('input'));",
            json::array({parameter, value}));
    }

    // The picture the page shows, fetched again by the page from the address it came from.
    filaro::Image shownPicture(Browser& b) {
        const json base64 = b.run("const r = new XMLHttpRequest(); r.open('GET', "
                                  "document.getElementById('picture').dataset.src, false);"
                                  "r.overrideMimeType('text/plain; charset=x-user-defined'); r.send();"
                                  "let s = ''; for (let i = 0; i < r.responseText.length; ++i) s += "
                                  "String.fromCharCode(r.responseText.charCodeAt(i) & 255);"
                                  "return btoa(s);");
        return previewtest::decodePng(previewtest::base64Decode(base64.get<std::string>()), dir);
    }

    // Waits for the picture drawn after the page's compare state became `comparing`.
    bool comparingShown(Browser& b, bool comparing) {
        return b.waitFor("return document.getElementById('picture').dataset.src.includes('input=1') === "
                         "arguments[0] && document.body.classList.contains('comparing') === arguments[0];",
                         kWait, json::array({comparing}));
    }

    // The meters' lengths, 0 to 100, by name.
    std::map<std::string, double> meters(Browser& b) {
        std::map<std::string, double> lengths;
        for (const char* name : {"rms", "bass", "mid", "high", "beat"})
            lengths[name] =
                std::atof(b.run("return document.getElementById('meter-' + arguments[0]).style.width;",
                                json::array({name}))
                              .get<std::string>()
                              .c_str());
        return lengths;
    }

    int shownFrame(Browser& b) {
        return std::atoi(
            b.run("return document.getElementById('timeline').value;").get<std::string>().c_str());
    }

    std::string text(Browser& b, const std::string& id) {
        return b.run("return document.getElementById(arguments[0]).textContent;", json::array({id}));
    }

    // Frame `n` of a video as a top-down RGBA picture, by ffmpeg's own command line.
    filaro::Image videoFrame(const std::string& video, int n) {
        const std::string png = dir + "/.video-frame.png";
        const std::string cmd = rendertest::quote(KF_FFMPEG) + " -v error -y -i " + rendertest::quote(video) +
                                " -vf " + rendertest::quote("select=eq(n\\," + std::to_string(n) + ")") +
                                " -frames:v 1 -pix_fmt rgba " + rendertest::quote(png);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return rendertest::readPngTopDown(png);
    }
};

TEST_F(PreviewPage, GlowRedrawsThePictureAndABrokenExpressionIsShownBesideItsField) {
    // Real footage at half its size, with a beat to drive the meters: the screenshot is the docs' picture.
    const std::string beat = makeClip("beat.wav", "-f lavfi -i sine=frequency=110:beep_factor=6 -t 6");
    Preview preview(dir, {"-i", KF_FOOTAGE_PATH, "--audio", beat, "--preview-size", "384x288"});
    Browser browser(dir);
    ASSERT_NO_FATAL_FAILURE(openPage(preview, browser));
    ASSERT_TRUE(scrubTo(browser, kFrame));
    const filaro::Image before = shownPicture(browser);
    ASSERT_EQ(before.width, 384u);

    ASSERT_TRUE(moveSlider(browser, "Glow", 1.0));
    const filaro::Image after = shownPicture(browser);
    // Glow changes the halo around the strands, which light only where people walk: a small part of the
    // picture. The same picture fetched again is the same to the bit, so any difference is Glow's.
    EXPECT_GT(rendertest::meanAbsDiff(before.rgba, after.rgba), 0.05) << "the picture did not follow Glow";
    EXPECT_EQ(shownPicture(browser).rgba, after.rgba);
    EXPECT_NE(text(browser, "commandText").find("--set Glow=1 "), std::string::npos)
        << text(browser, "commandText");

    browser.type("#expr-Glow", "0.3+0.7*bas");
    EXPECT_TRUE(browser.waitFor(
        "return document.getElementById('error-Glow').textContent.includes(\"unknown variable 'bas'\");",
        kWait))
        << text(browser, "error-Glow");
    // The server lives on: the picture is drawn with the last setting it took.
    ASSERT_TRUE(scrubTo(browser, kFrame + 1));

    const std::string shot = browser.screenshot();
    std::ofstream(KF_SCREENSHOT_PATH, std::ios::binary) << shot;
    EXPECT_EQ(previewtest::decodePng(shot, dir).width, 1360u);
}

TEST_F(PreviewPage, RenderButtonWritesTheLookThePageShows) {
    // A lossless codec, so that the render's frame and the page's can be held to rounding.
    Preview preview(dir, {"-i", clip(), "--codec", "ffv1"});
    Browser browser(dir);
    ASSERT_NO_FATAL_FAILURE(openPage(preview, browser));
    ASSERT_TRUE(moveSlider(browser, "Glow", 0.9));
    const int shown = picturesShown(browser);
    browser.type("#expr-Density", "40+20*sin(2*PI*t)+30*bass");
    ASSERT_TRUE(
        browser.waitFor("return +document.body.dataset.shown > arguments[0];", kWait, json::array({shown})));
    ASSERT_TRUE(scrubTo(browser, kFrame));
    const filaro::Image previewed = shownPicture(browser);
    EXPECT_NE(text(browser, "commandText").find("'Density=40+20*sin(2*PI*t)+30*bass'"), std::string::npos)
        << text(browser, "commandText");

    browser.click("#render");
    ASSERT_TRUE(browser.waitFor("return !!document.getElementById('renderLink');", kWait))
        << text(browser, "renderState") << preview.errors();
    const std::string video = dir + "/clip-filaro.mkv";
    ASSERT_TRUE(rendertest::exists(video));
    const std::string link =
        browser.run("return document.getElementById('renderLink').getAttribute('href');");
    const auto served = preview.http().Get(link.c_str());
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, rendertest::slurp(video));

    const filaro::Image rendered = videoFrame(video, kFrame);
    ASSERT_EQ(rendered.width, previewed.width);
    EXPECT_LT(rendertest::meanAbsDiff(rendered.rgba, previewed.rgba), 0.5);
    // Against a frame the page did not show, the same measure is far from that.
    EXPECT_GT(rendertest::meanAbsDiff(videoFrame(video, kFrame + 8).rgba, previewed.rgba), 2.0);
}

TEST_F(PreviewPage, HoldingCompareShowsTheInputWithoutTheEffect) {
    const std::string input = clip();
    Preview preview(dir, {"-i", input});
    Browser browser(dir);
    ASSERT_NO_FATAL_FAILURE(openPage(preview, browser));
    ASSERT_TRUE(scrubTo(browser, kFrame));
    const filaro::Image effect = shownPicture(browser);
    // The clip fits the preview's box, so the input at preview size is the clip's own frame.
    const filaro::Image original = videoFrame(input, kFrame);
    ASSERT_EQ(effect.width, original.width);
    ASSERT_GT(rendertest::meanAbsDiff(effect.rgba, original.rgba), 2.0) << "the effect shows nothing here";

    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "holding C" : "holding the compare button");
        byKey ? browser.holdKey("c") : browser.holdPointerOn("#compare");
        ASSERT_TRUE(comparingShown(browser, true));
        // Both sides decode the same H.264 to RGB with FFmpeg's scaler; only its rounding may differ.
        EXPECT_LT(rendertest::meanAbsDiff(shownPicture(browser).rgba, original.rgba), 0.5);
        browser.releaseAll();
        ASSERT_TRUE(comparingShown(browser, false));
        EXPECT_EQ(shownPicture(browser).rgba, effect.rgba);
    }
}

TEST_F(PreviewPage, PlayingMovesOnAtARateThePageShowsWithTheSound) {
    // Long enough to be still playing when the sound is looked at.
    Preview preview(dir, {"-i", clip("8")});
    Browser browser(dir);
    ASSERT_NO_FATAL_FAILURE(openPage(preview, browser));
    browser.click("#play");
    EXPECT_TRUE(browser.waitFor("return +document.getElementById('timeline').value >= 6;", kWait));
    EXPECT_TRUE(browser.waitFor(
        "return /^playing at [0-9.]+ frames a second/.test(document.getElementById('rate').textContent);",
        kWait))
        << text(browser, "rate");
    EXPECT_TRUE(
        browser.run("const s = document.getElementById('sound'); return !s.paused && s.currentTime > 0;")
            .get<bool>());

    browser.click("#play");
    ASSERT_TRUE(browser.waitFor("return document.getElementById('sound').paused;", kWait));
    const int stopped = shownFrame(browser);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A request under way when it paused may still land on the next frame.
    EXPECT_LE(shownFrame(browser), stopped + 1);
}

TEST_F(PreviewPage, MetersFollowTheSound) {
    // Half a second of a chord over the bass, mid and high bands, then half a second of silence, twice.
    const std::string input = makeClip(
        "gated.mp4", "-f lavfi -i testsrc2=size=160x90:rate=15 -f lavfi -i "
                     "aevalsrc='0.3*(sin(2*PI*110*t)+sin(2*PI*1000*t)+sin(2*PI*6000*t))*lt(mod(t\\,1)\\,0.5)'"
                     " -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    Preview preview(dir, {"-i", input});
    Browser browser(dir);
    ASSERT_NO_FATAL_FAILURE(openPage(preview, browser));
    // A third of a second into the chord, and 0.37 s into the silence after it (the levels fall smoothly).
    ASSERT_TRUE(scrubTo(browser, 5));
    const auto loud = meters(browser);
    ASSERT_TRUE(scrubTo(browser, 13));
    const auto quiet = meters(browser);
    for (const char* band : {"rms", "bass", "mid", "high"})
        EXPECT_GT(loud.at(band), 2 * quiet.at(band) + 5)
            << band << ": " << loud.at(band) << " against " << quiet.at(band);
    // The chord's second start, at 1 s, is a beat; the steady chord is none.
    ASSERT_TRUE(scrubTo(browser, 15));
    EXPECT_GT(meters(browser).at("beat"), 50.0);
    EXPECT_EQ(loud.at("beat"), 0.0);
}

} // namespace
