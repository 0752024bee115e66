// What the preview's tests share: a preview started as a user starts it (the built renderer with --preview
// on a free port), asked over plain HTTP, and a headless Chromium driven through chromedriver's WebDriver
// protocol (plain HTTP and JSON to 127.0.0.1).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "RenderTestSupport.h"

namespace httplib {
class Client;
}

namespace previewtest {

using kftest::Process;
using nlohmann::json;

// filaro-render --preview on a free port with these arguments; its URL once it serves.
class Preview {
public:
    Preview(const std::string& dir, const std::vector<std::string>& args);
    ~Preview();
    bool serving() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    // Ctrl-C: its exit code.
    int interrupt();
    std::string errors() const;
    httplib::Client& http();

private:
    std::string errFile_;
    std::unique_ptr<Process> process_;
    std::unique_ptr<httplib::Client> http_;
    int port_ = -1;
};

// Headless Chromium through chromedriver, one session.
class Browser {
public:
    explicit Browser(const std::string& dir);
    ~Browser();
    bool ready() const { return !session_.empty(); }
    const std::string& error() const { return error_; }

    void open(const std::string& url);
    // The value of `script` (a function body, `arguments` its args) run in the page.
    json run(const std::string& script, const json& args = json::array());
    // Waits up to `seconds` for `script` to answer true; false when it never did.
    bool waitFor(const std::string& script, double seconds, const json& args = json::array());
    // The element found by a CSS selector; its WebDriver reference.
    std::string element(const std::string& css);
    void type(const std::string& css, const std::string& text);
    void click(const std::string& css);
    // Holds a key down, or the mouse's button on an element, until releaseAll().
    void holdKey(const std::string& key);
    void holdPointerOn(const std::string& css);
    void releaseAll();
    // The page as PNG bytes.
    std::string screenshot();

private:
    json call(const std::string& method, const std::string& path, const json& body = json::object());
    void perform(const json& source);

    std::unique_ptr<Process> driver_;
    std::unique_ptr<httplib::Client> http_;
    std::string session_, error_;
};

std::string base64Decode(const std::string& text);
// A PNG's bytes as a top-down RGBA picture (by way of a file in `dir`).
filaro::Image decodePng(const std::string& bytes, const std::string& dir);

} // namespace previewtest
