/*
 * Answers the page's HTTP requests from the preview's parts. bind() must come before serve(), as
 * it opens the socket and sets the port that fromThisPage() compares every request with. Settings
 * go through PreviewSettings and renders through RenderRunner, both of which lock for themselves,
 * because httplib runs handlers on several threads. Pictures are drawn by a call handed to the GL
 * thread, while the handler waits and then encodes the result.
 */
#include "preview/PreviewServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>

#include "common/Failure.h"
#include "common/Paths.h"
#include "preview/PreviewPng.h"
#include "preview/RenderCommand.h"
#include "embedded/PreviewPage.html.h"

namespace filaro {
namespace {

using nlohmann::json;

void answerJson(httplib::Response& res, const json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
    answerJson(res, {{"error", why}}, status);
}

json parameterJson(const kfhost::ParameterInfo& p) {
    return {{"name", p.name}, {"displayName", p.displayName}, {"option", p.isOption()}, {"min", p.min},
            {"max", p.max},   {"default", p.defaultValue},    {"options", p.elements}};
}

// One array for each level, filled in the clip's order, so that entry i of every array belongs to
// frame i, as in the "times" of answerState().
json levelsJson(const PreviewClip& clip) {
    json levels = {{"rms", json::array()},
                   {"bass", json::array()},
                   {"mid", json::array()},
                   {"high", json::array()},
                   {"beat", json::array()}};
    for (size_t i = 0; i < clip.size(); ++i) {
        const SoundLevels& s = clip.frame(i).sound;
        // The first entry spells out its type so that the type of the list can be deduced; the
        // braced ones after it are converted to it.
        for (const auto& [name, value] : {std::pair<const char*, double>{"rms", s.rms},
                                          {"bass", s.bass},
                                          {"mid", s.mid},
                                          {"high", s.high},
                                          {"beat", s.beat}})
            levels[name].push_back(value);
    }
    return levels;
}

std::string videoType(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == "mp4" ? "video/mp4" : ext == "mov" ? "video/quicktime" : "video/x-matroska";
}

const char* stateName(RenderRunner::State state) {
    switch (state) {
    case RenderRunner::State::Running:
        return "running";
    case RenderRunner::State::Done:
        return "done";
    case RenderRunner::State::Failed:
        return "failed";
    default:
        return "idle";
    }
}

// A number from a query parameter; nothing when it is missing or not a whole number.
std::optional<int64_t> wholeNumber(const httplib::Request& req, const char* name) {
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "12x" leaves end at the x and is
    // refused. Empty text leaves end at the terminating zero, just as a good number does, and
    // needs its own test. A number too large for the type comes back as the largest or smallest
    // one, which PreviewFrames clamps to the last or first frame.
    if (text.empty() || *end)
        return std::nullopt;
    return v;
}

} // namespace

// The routes capture `this`, so the object must stay where it is while the server runs.
PreviewServer::PreviewServer(const PreviewParts& parts)
    : p_(parts), server_(std::make_unique<httplib::Server>()) {
    addRoutes();
}

// Defined here because the header only declares httplib::Server, and unique_ptr needs the whole
// type to delete it.
PreviewServer::~PreviewServer() = default;

int PreviewServer::bind(int port) {
    // Both ways end with -1 in port_ on failure: bind_to_any_port answers it itself, while
    // bind_to_port only says yes or no.
    if (port == 0)
        port_ = server_->bind_to_any_port("127.0.0.1");
    else
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    return port_;
}

// Blocks the calling thread, so stop() has to come from another one.
void PreviewServer::serve() {
    server_->listen_after_bind();
}

void PreviewServer::stop() {
    server_->stop();
}

// Only this page may ask: a request naming another host (a page of another site that had its name point
// here) or sent from another site's page is refused, so that no web page can start renders.
bool PreviewServer::fromThisPage(const httplib::Request& req) const {
    const std::string self = "127.0.0.1:" + std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    if (host != self && host != "localhost:" + std::to_string(port_))
        return false;
    const std::string origin = req.get_header_value("Origin");
    return origin.empty() || origin == "http://" + host;
}

void PreviewServer::addRoutes() {
    httplib::Server& s = *server_;
    // Runs before any route is looked up. Unhandled lets the routing go on; Handled ends the
    // request with the 403 already written.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (fromThisPage(req))
            return httplib::Server::HandlerResponse::Unhandled;
        refuse(res, 403, "requests come from the preview's own page only");
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kf::embedded::PreviewPage, "text/html; charset=utf-8");
    });
    s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) { answerState(res); });
    s.Get("/api/levels", [this](const httplib::Request&, httplib::Response& res) { answerLevels(res); });
    s.Post("/api/settings",
           [this](const httplib::Request& req, httplib::Response& res) { answerSettings(req, res); });
    s.Get("/frame", [this](const httplib::Request& req, httplib::Response& res) { answerFrame(req, res); });
    s.Get("/sound.wav", [this](const httplib::Request&, httplib::Response& res) {
        if (!p_.clip.hasSound())
            return refuse(res, 404, "the clip has no sound");
        res.set_content(p_.clip.wav(), "audio/wav");
    });
    s.Post("/api/render", [this](const httplib::Request&, httplib::Response& res) { startRender(res); });
    s.Get("/api/render", [this](const httplib::Request&, httplib::Response& res) { answerRender(res); });
    // At most nine digits, so that the std::stoul in answerOutput() cannot overflow. The last part
    // of the path must be there but is not captured.
    s.Get(R"(/output/(\d{1,9})/[^/]+)",
          [this](const httplib::Request& req, httplib::Response& res) { answerOutput(req, res); });
}

// The output name is only a proposal. startRender() looks for a free one again, so the name can
// differ if such a file has appeared since.
std::string PreviewServer::nextCommand() const {
    const std::string output = freeOutputName(p_.plan, p_.line, p_.renders.named());
    return shellCommand(renderArguments(p_.line, p_.settings.sets(), output));
}

void PreviewServer::answerState(httplib::Response& res) const {
    const RenderPlan& plan = p_.plan;
    json parameters = json::array();
    // The table is const in PreviewSettings and can be read without its lock.
    for (const auto& p : p_.settings.table())
        parameters.push_back(parameterJson(p));
    answerJson(res, {{"clip", plan.demo() ? std::string("the demo clip") : baseName(plan.input)},
                     {"width", plan.size.width},
                     {"height", plan.size.height},
                     {"fps", plan.fps},
                     {"frames", p_.clip.size()},
                     {"cut", p_.clip.cut()},
                     {"times",
                      [&] {
                          json t = json::array();
                          for (size_t i = 0; i < p_.clip.size(); ++i)
                              t.push_back(p_.clip.frame(i).seconds);
                          return t;
                      }()},
                     {"runUpSeconds", PreviewFrames::kRunUpSeconds},
                     {"sound", p_.clip.hasSound()},
                     {"parameters", parameters},
                     {"typed", p_.settings.typed()},
                     {"command", nextCommand()}});
}

void PreviewServer::answerLevels(httplib::Response& res) const {
    answerJson(res, levelsJson(p_.clip));
}

void PreviewServer::answerSettings(const httplib::Request& req, httplib::Response& res) {
    // With exceptions turned off, bad JSON gives a discarded value that is no object, so it ends
    // in the same 400 as JSON of the wrong shape.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("typed") || !body["typed"].is_object())
        return refuse(res, 400, "expected {\"typed\": {\"Name\": \"value or expression\", ...}}");
    std::map<std::string, std::string> typed;
    // Values that are not strings are passed over. As take() replaces all the settings, {"A": "1",
    // "B": 2} sets A and puts B back to its default.
    for (const auto& [name, text] : body["typed"].items())
        if (text.is_string())
            typed[name] = text.get<std::string>();
    // Comes before nextCommand(), which reads the settings just taken.
    const auto refused = p_.settings.take(typed);
    answerJson(res, {{"refused", refused}, {"command", nextCommand()}});
}

// A picture drawn with settings that were changed meanwhile is given up halfway (409): the page asks again
// with the new ones, and a dragged slider waits for one run-up, not for one a setting.
void PreviewServer::answerFrame(const httplib::Request& req, httplib::Response& res) {
    const std::optional<int64_t> n = wholeNumber(req, "n");
    if (!n)
        return refuse(res, 400, "expected /frame?n=FRAME");
    const bool input = req.get_param_value("input") == "1";
    // Holding the plan keeps its address from being used for a newer one, so comparing pointers is
    // enough to tell that take() has run since.
    const auto plan = p_.settings.plan();
    const auto superseded = [&] { return p_.settings.plan() != plan; };
    std::optional<Image> picture;
    try {
        // The lambda borrows this function's locals, which works because run() hands back its
        // result and so cannot return before the lambda is done. superseded() is then called on
        // the GL thread, while other handlers may be changing the settings; plan() takes the lock
        // for that.
        picture = p_.gl.run([&]() -> std::optional<Image> {
            return input ? p_.frames.input(*n) : p_.frames.draw(*n, plan, superseded);
        });
    } catch (const Failure&) {
        return refuse(res, 500, "the plug-in failed to draw the frame; the preview's terminal says why");
    }
    // Only draw() can answer nothing, and only when superseded; input() always gives a picture.
    if (!picture)
        return refuse(res, 409, "the settings changed while the picture was drawn; ask again");
    const std::string png = previewPng(*picture);
    if (png.empty())
        return refuse(res, 500, "cannot encode the picture");
    // The same /frame?n=5 shows another picture once the settings change, so a cached copy would
    // be out of date.
    res.set_header("Cache-Control", "no-store");
    res.set_content(png, "image/png");
}

void PreviewServer::startRender(httplib::Response& res) {
    const std::string output = freeOutputName(p_.plan, p_.line, p_.renders.named());
    // One list serves both the render and the command sent back, so the page shows what was run;
    // RenderRunner adds its progress option to its own copy.
    const std::vector<std::string> args = renderArguments(p_.line, p_.settings.sets(), output);
    // start() refuses for two reasons, told apart by the state: Running means an earlier render is
    // still at work, otherwise the message says why the new one could not start.
    if (!p_.renders.start(exePath(), args, output)) {
        const auto status = p_.renders.status();
        return refuse(res, 409,
                      status.state == RenderRunner::State::Running ? "a render is running" : status.message);
    }
    answerJson(res, {{"command", shellCommand(args)}, {"output", output}});
}

void PreviewServer::answerRender(httplib::Response& res) const {
    const RenderRunner::Status status = p_.renders.status();
    json answer = {
        {"state", stateName(status.state)}, {"done", status.done},       {"total", status.total},
        {"output", status.output},          {"message", status.message}, {"command", nextCommand()}};
    // Read after the status on purpose of order: Done is set under the same lock that adds to the
    // finished list, so once Done is seen the list has an entry and size() - 1 cannot wrap below
    // zero. The third video finished gets /output/2/ and its name.
    const std::vector<std::string> finished = p_.renders.finished();
    if (status.state == RenderRunner::State::Done)
        answer["link"] = "/output/" + std::to_string(finished.size() - 1) + "/" +
                         httplib::detail::encode_query_param(baseName(status.output));
    answerJson(res, answer);
}

// Only the videos this server's renders finished, by their number; the name after it is for the browser's
// download.
void PreviewServer::answerOutput(const httplib::Request& req, httplib::Response& res) const {
    const std::vector<std::string> finished = p_.renders.finished();
    const size_t index = std::stoul(req.matches[1]);
    if (index >= finished.size())
        return refuse(res, 404, "no such video");
    // The content provider runs after this function has returned, so it must own the file. A
    // shared_ptr does that and can be copied with the lambda, which a stream cannot.
    auto file = std::make_shared<std::ifstream>(finished[index], std::ios::binary);
    if (!*file)
        return refuse(res, 404, "the video is gone");
    res.set_chunked_content_provider(videoType(finished[index]), [file](size_t, httplib::DataSink& sink) {
        char buffer[1 << 16];
        file->read(buffer, sizeof buffer);
        // The last read usually comes up short and sets the fail state, yet its bytes still count,
        // so they are written before the stream is tested. A file of 100000 bytes goes out as
        // 65536 and 34464. When the size is an exact multiple of the buffer, the last read gets
        // nothing and no empty chunk is written, which in chunked encoding would mark the end.
        if (file->gcount() > 0)
            sink.write(buffer, size_t(file->gcount()));
        if (!*file)
            sink.done();
        return true;
    });
}

} // namespace filaro
