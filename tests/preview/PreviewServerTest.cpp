// The preview's server asked over plain HTTP: it serves only its own page, frames and outputs, takes its
// settings as a render takes --set values, and starts and ends as a render does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <httplib.h>

#include "PreviewTestSupport.h"

namespace {

using previewtest::json;
using previewtest::Preview;

// Each test starts a Preview in dir and talks to it through preview.http(), or runs the program to
// its end and reads its exit code and output. The two helpers make the clip and post settings.
class PreviewServer : public rendertest::Render {
protected:
    // `sound` is spliced in as a second ffmpeg input, so an empty string gives a clip with no
    // audio stream. At 15 frames a second the default clip holds frames 0 to 14.
    std::string clip(const std::string& seconds = "1",
                     const std::string& sound = "-f lavfi -i sine=frequency=220") {
        return makeClip("clip.mp4", "-f lavfi -i testsrc2=size=96x54:rate=15 " + sound + " -t " + seconds +
                                        " -c:v libx264 -pix_fmt yuv420p");
    }

    // The page's settings answer: why each refused text was refused, by parameter.
    json settings(Preview& preview, const json& typed) {
        const auto r =
            preview.http().Post("/api/settings", json{{"typed", typed}}.dump(), "application/json");
        // An empty object means every text was taken. A failed request comes back as {"status":
        // code}, with -1 for no response, so a comparison with json::object() fails on it too.
        return r && r->status == 200 ? json::parse(r->body)["refused"] : json{{"status", r ? r->status : -1}};
    }
};

TEST_F(PreviewServer, ServesItsOwnPathsOnlyAndOnlyToItsOwnPage) {
    Preview preview(dir, {"-i", clip()});
    ASSERT_TRUE(preview.serving()) << preview.errors();
    httplib::Client& http = preview.http();
    EXPECT_EQ(http.Get("/")->status, 200);
    EXPECT_EQ(http.Get("/frame?n=3")->get_header_value("Content-Type"), "image/png");
    // clip.mp4 does lie in dir, so a 404 for it is a refusal and not a missing file. The %2e and
    // %2f forms are an escaped dot and slash, which must get no further than the plain ones.
    for (const char* path :
         {"/clip.mp4", "/etc/passwd", "/../clip.mp4", "/%2e%2e/clip.mp4", "/output/0/clip.mp4",
          "/output/0/..%2fclip.mp4", "/frame/../clip.mp4", "/sound.wav/../clip.mp4"})
        EXPECT_EQ(http.Get(path)->status, 404) << path;
    // The path is a known one and only the frame number is malformed, hence 400 rather than 404.
    EXPECT_EQ(http.Get("/frame?n=many")->status, 400);
    // Another site's page, or a page whose name was made to point here, is refused.
    EXPECT_EQ(
        http.Get("/api/state", {{"Host", "attacker.example:" + std::to_string(preview.port())}})->status,
        403);
    EXPECT_EQ(
        http.Post("/api/render", httplib::Headers{{"Origin", "http://attacker.example"}}, "", "text/plain")
            ->status,
        403);
    EXPECT_EQ(preview.interrupt(), 0);
}

TEST_F(PreviewServer, SettingsAreCheckedAsARenderChecksThem) {
    // No sound here, so that `bass` is a known variable with nothing behind it, unlike the
    // misspelt `bas`.
    Preview preview(dir, {"-i", clip("1", "")});
    ASSERT_TRUE(preview.serving()) << preview.errors();
    const struct {
        const char* parameter;
        const char* text;
        const char* refusal; // "" when taken
    } cases[] = {
        {"Glow", "0.3+0.7*sin(t)", ""},
        {"Material", "Sparks", ""},
        {"Glow", "0.3+0.7*bas", "unknown variable 'bas'"},
        {"Glow", "0.3+(", "Glow=0.3+("},
        {"Glow", "7", "Glow"},
        {"Material", "Sparkles", "not a choice"},
        {"Glow", "0.3+0.7*bass", "the clip has no sound to drive Glow"},
    };
    for (const auto& c : cases) {
        const json refused = settings(preview, {{c.parameter, c.text}});
        ASSERT_TRUE(refused.is_object()) << refused;
        const std::string why = refused.value(c.parameter, "");
        // The empty case needs its own branch: find("") matches at 0 in any string, so the search
        // below would accept every refusal.
        if (*c.refusal == 0)
            EXPECT_EQ(why, "") << c.text;
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << c.text << ": " << why;
    }
    // A body that is not JSON fails as a whole, while a bad value is answered with 200 and a
    // reason under its parameter. After all these refusals the server must still draw a frame.
    EXPECT_EQ(preview.http().Post("/api/settings", "{not json", "application/json")->status, 400);
    EXPECT_EQ(preview.http().Get("/frame?n=2")->status, 200);
}

TEST_F(PreviewServer, OptionsThatShapeOnlyARendersFilesAreRefused) {
    const struct {
        std::vector<std::string> args;
        // Kept apart from args because a short option is reported by its long name: -y as
        // --overwrite.
        const char* named; // in the message
    } cases[] = {
        {{"--stills", "stills"}, "--stills"},       {{"--stills-alpha"}, "--stills-alpha"},
        {{"--still-every", "5"}, "--still-every"},  {{"--sweep", "Glow=0:1:3"}, "--sweep"},
        {{"--sheet", "sheet.png"}, "--sheet"},      {{"--sheet-frame", "3"}, "--sheet-frame"},
        {{"--sheet-width", "64"}, "--sheet-width"}, {{"-y"}, "--overwrite"},
        {{"--list-params"}, "--list-params"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--preview", "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A preview that took the option in silence would serve on; the time limit ends it.
        const rendertest::Result r = runWith("timeout -s INT 30", FILARO_RENDER_EXE, args, KF_PLUGIN_PATH);
        // When its limit runs out, timeout exits with 124, so a preview that went on serving
        // cannot pass for the refusal's 2.
        EXPECT_EQ(r.code, 2) << c.named << ": " << r.err;
        EXPECT_NE(r.err.find(std::string(c.named) + " does nothing with --preview"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("http://"), std::string::npos) << r.out;
    }
}

TEST_F(PreviewServer, APictureWhoseSettingsChangedWhileItWasDrawnIsGivenUp) {
    // Large enough that the one-second run-up before frame 60 takes seconds, so the change lands in it.
    const std::string input = makeClip(
        "clip.mp4", "-f lavfi -i testsrc2=size=960x540:rate=30 -t 2.2 -c:v libx264 -pix_fmt yuv420p");
    // 2.2 s at 30 frames a second is 66 frames, so frame 60 exists.
    Preview preview(dir, {"-i", input, "--preview-size", "960x540"});
    ASSERT_TRUE(preview.serving()) << preview.errors();
    ASSERT_EQ(settings(preview, {{"Glow", "0.2"}}), json::object());
    auto earlier = std::async(std::launch::async, [&] {
        // A client of its own, so that the settings can go out over preview.http() while this
        // request still waits for its picture.
        httplib::Client http("127.0.0.1", preview.port());
        http.set_read_timeout(120, 0);
        const auto r = http.Get("/frame?n=60");
        return r ? r->status : -1;
    });
    // The frame request has to reach the server before the settings change; sent the other way
    // round, it would simply be drawn with the new value and answer 200.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(settings(preview, {{"Glow", "0.9"}}), json::object());
    EXPECT_EQ(earlier.get(), 409);
    EXPECT_EQ(preview.http().Get("/frame?n=60")->status, 200);
}

TEST_F(PreviewServer, AClipThatCannotBeOpenedFailsBeforeTheServerStarts) {
    const rendertest::Result r = run({"--preview", "--port", "0", "-i", dir + "/missing.mp4"});
    // 3 is for a clip that cannot be opened; refused options and a busy port exit with 2.
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(r.out.find("http://"), std::string::npos) << r.out;
}

TEST_F(PreviewServer, APortInUseSaysSoAndExits2) {
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in `a` is still zero, so the system picks a free one, which getsockname reads back
    // below. The socket stays open until the run has ended, or the port would be free again.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    const rendertest::Result r = run({"--preview", "--port", port, "-i", clip()});
    ::close(taken);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("127.0.0.1:" + port + ": the port is in use"), std::string::npos) << r.err;
}

TEST_F(PreviewServer, CtrlCEndsARunningRenderAndLeavesNoPartialFile) {
    // 60 s at 15 frames a second is 900 frames, enough for the render to be still under way when
    // it is interrupted.
    Preview preview(dir, {"-i", clip("60")});
    ASSERT_TRUE(preview.serving()) << preview.errors();
    const auto started = preview.http().Post("/api/render", "", "text/plain");
    ASSERT_EQ(started->status, 200) << started->body;
    EXPECT_EQ(preview.http().Post("/api/render", "", "text/plain")->status, 409) << "a second render at once";
    json status = json::object();
    // Polls for up to 600 × 100 ms, a minute, until some work is done, so that the interrupt does
    // not come before the render has begun.
    for (int i = 0; i < 600 && status.value("done", 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = json::parse(preview.http().Get("/api/render")->body);
    }
    // A render that had already finished would rightly leave its file, and the check on the names
    // below would mean nothing.
    ASSERT_EQ(status.value("state", ""), "running") << status;
    EXPECT_EQ(preview.interrupt(), 0);
    // rfind from position 0 matches only at the start of a name, so this catches the output under
    // any ending, such as clip-filaro.mkv, but not clip.mp4 itself.
    for (const std::string& name : rendertest::listDir(dir))
        EXPECT_EQ(name.rfind("clip-filaro", 0), std::string::npos) << name;
}

} // namespace
