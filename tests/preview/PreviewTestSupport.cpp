/*
 * Runs the two programs a preview test needs, the renderer in preview mode and chromedriver, as
 * child processes, and talks to both over HTTP on the loopback address. Each constructor picks a
 * free port, starts its process and waits for a sign of life; failure is left in the object's
 * state, so a test asks serving() or ready() before anything else. Browser commands go through
 * call(), which turns a reply into JSON and reports failures as JSON too. Screenshots come back as
 * base64 text, which base64Decode and decodePng turn into pixels.
 */
#include "PreviewTestSupport.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <httplib.h>

namespace previewtest {
namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the timeouts built on this hold.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --no-sandbox lets Chromium start as root and --disable-dev-shm-usage keeps it off a small
// /dev/shm, both common in containers. The fixed window size and hidden scrollbars keep the page
// layout the same from run to run.
constexpr const char* kChromeArgs[] = {"--headless=new",
                                       "--no-sandbox",
                                       "--disable-gpu",
                                       "--disable-dev-shm-usage",
                                       "--disable-quic",
                                       "--no-first-run",
                                       "--disable-background-networking",
                                       "--disable-component-update",
                                       "--disable-sync",
                                       "--window-size=1360,900",
                                       "--hide-scrollbars"};

} // namespace

Preview::Preview(const std::string& dir, const std::vector<std::string>& args)
    : errFile_(dir + "/.preview-err") {
    const int port = kftest::freePort();
    std::string command = rendertest::rendererCommand() + " --plugin " + rendertest::quote(KF_PLUGIN_PATH) +
                          " --preview --port " + std::to_string(port);
    for (const std::string& a : args)
        command += " " + rendertest::quote(a);
    // exec replaces the shell with the renderer, so the SIGINT sent by stop() reaches the renderer
    // itself and not a shell waiting for it.
    process_ = std::make_unique<Process>("cd " + rendertest::quote(dir) + " && exec " + command, errFile_);
    // It prints the URL once the clip is read and it serves.
    const std::string line = process_->readLine(120);
    // On any other line, or none, port_ stays -1 and http_ stays null: serving() is then false and
    // http() must not be called.
    if (line.find("http://127.0.0.1:" + std::to_string(port) + "/") == std::string::npos)
        return;
    port_ = port;
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // In seconds. The library's own default is far shorter and would cut off slow answers.
    http_->set_read_timeout(120, 0);
}

Preview::~Preview() {
    if (process_)
        process_->stop(SIGINT);
}

int Preview::interrupt() {
    return process_->stop(SIGINT);
}

std::string Preview::errors() const {
    return rendertest::slurp(errFile_);
}

httplib::Client& Preview::http() {
    return *http_;
}

Browser::Browser(const std::string& dir) {
    const int port = kftest::freePort();
    driver_ = std::make_unique<Process>("exec /usr/bin/chromedriver --port=" + std::to_string(port),
                                        dir + "/.chromedriver-err");
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    http_->set_read_timeout(120, 0);
    const auto start = Clock::now();
    // The result is false only while no HTTP answer arrives; a reply of any status ends the wait.
    // After 30 seconds session_ is left empty, so ready() is false and error() tells why.
    while (!http_->Get("/status")) {
        if (secondsSince(start) > 30) {
            error_ = "chromedriver did not answer on port " + std::to_string(port);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    json args = json::array();
    for (const char* a : kChromeArgs)
        args.push_back(a);
    // A profile directory inside the test's own directory keeps this browser apart from others,
    // since Chromium locks a profile while using it.
    args.push_back("--user-data-dir=" + dir + "/.chromium");
    const json caps = {{"capabilities",
                        {{"alwaysMatch",
                          {{"browserName", "chrome"},
                           {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", args}}}}}}}};
    const json answer = call("POST", "/session", caps);
    if (answer.contains("sessionId"))
        session_ = answer["sessionId"];
    else
        error_ = answer.dump();
    // In milliseconds, so a script may run as long as the 120 second read timeout above.
    // WebDriver's default of 30 seconds would end long scripts earlier.
    if (ready())
        call("POST", "/session/" + session_ + "/timeouts", {{"script", 120000}});
}

Browser::~Browser() {
    // The session has to end while chromedriver still runs, because chromedriver is what closes
    // the browser.
    if (ready())
        call("DELETE", "/session/" + session_);
    driver_->stop(SIGTERM);
}

// GET and DELETE ignore `body`; every other method is sent as a POST. WebDriver wraps its replies
// in "value", errors included, so callers get the inner part either way. With no reply, or one
// that isn't such an object, the result is an object with an "error" entry; parsing is told not to
// throw, so a broken body ends up there as text.
json Browser::call(const std::string& method, const std::string& path, const json& body) {
    httplib::Result r = method == "GET"      ? http_->Get(path.c_str())
                        : method == "DELETE" ? http_->Delete(path.c_str())
                                             : http_->Post(path.c_str(), body.dump(), "application/json");
    if (!r)
        return json{{"error", "no answer from chromedriver"}};
    const json answer = json::parse(r->body, nullptr, false);
    return answer.is_object() && answer.contains("value") ? answer["value"] : json{{"error", r->body}};
}

void Browser::open(const std::string& url) {
    call("POST", "/session/" + session_ + "/url", {{"url", url}});
}

json Browser::run(const std::string& script, const json& args) {
    return call("POST", "/session/" + session_ + "/execute/sync", {{"script", script}, {"args", args}});
}

bool Browser::waitFor(const std::string& script, double seconds, const json& args) {
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        // Only the JSON value true counts, not 1 or a non-empty string. An error object is not
        // true either, so a script that fails while the page is loading is simply tried again. The
        // time is checked before each run, so a slow script can overrun `seconds`.
        if (run(script, args) == json(true))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string Browser::element(const std::string& css) {
    const json found =
        call("POST", "/session/" + session_ + "/element", {{"using", "css selector"}, {"value", css}});
    return found.is_object() && !found.empty() ? found.begin()->get<std::string>() : "";
}

void Browser::type(const std::string& css, const std::string& text) {
    call("POST", "/session/" + session_ + "/element/" + element(css) + "/value", {{"text", text}});
}

void Browser::click(const std::string& css) {
    call("POST", "/session/" + session_ + "/element/" + element(css) + "/click");
}

void Browser::perform(const json& source) {
    // The request takes a list of input sources, so the single source is wrapped in an array.
    call("POST", "/session/" + session_ + "/actions", {{"actions", json::array({source})}});
}

void Browser::holdKey(const std::string& key) {
    // There is no keyUp here, so the key stays down after the request has returned. The extra
    // braces around the action make a list of one object.
    perform({{"type", "key"}, {"id", "keyboard"}, {"actions", {{{"type", "keyDown"}, {"value", key}}}}});
}

void Browser::holdPointerOn(const std::string& css) {
    // WebDriver's name for an element reference in a message.
    const json target = {{"element-6066-11e4-a52e-4f735466cecf", element(css)}};
    // An element as origin with offset 0, 0 means its centre. The move comes first because
    // pointerDown presses wherever the pointer is.
    perform({{"type", "pointer"},
             {"id", "mouse"},
             {"parameters", {{"pointerType", "mouse"}}},
             {"actions",
              {{{"type", "pointerMove"}, {"origin", target}, {"x", 0}, {"y", 0}},
               {{"type", "pointerDown"}, {"button", 0}}}}});
}

void Browser::releaseAll() {
    call("DELETE", "/session/" + session_ + "/actions");
}

std::string Browser::screenshot() {
    const json shot = call("GET", "/session/" + session_ + "/screenshot");
    // A failed call gives an object and not a string, and so an empty result.
    return shot.is_string() ? base64Decode(shot.get<std::string>()) : "";
}

std::string base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    // Each character adds 6 bits, and a byte is taken off the top as soon as 8 are waiting. For
    // "TWE=": T is 19 and W is 22, giving 1238 with 12 bits, and 1238 >> 4 is 77, 'M'; E is 4,
    // giving 79236 with 10 bits, and its 8 bits above the lowest 2 are 97, 'a'. The '=' is outside
    // the alphabet and skipped, as line breaks are. Old bits shifted out of the 32 have already
    // been written.
    for (char c : text) {
        const size_t v = alphabet.find(c);
        if (v == std::string::npos)
            continue;
        bits = (bits << 6) | uint32_t(v);
        if ((count += 6) >= 8) {
            count -= 8;
            bytes.push_back(char((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

filaro::Image decodePng(const std::string& bytes, const std::string& dir) {
    const std::string path = dir + "/.decoded.png";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read back.
    std::ofstream(path, std::ios::binary) << bytes;
    filaro::Image img = rendertest::readPngTopDown(path);
    std::remove(path.c_str());
    return img;
}

} // namespace previewtest
