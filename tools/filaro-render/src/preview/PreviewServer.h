// The preview's web server, on 127.0.0.1 only: the page, the clip's pictures through the plug-in, its
// sound and levels, the settings and their errors, the Render button's render and the videos it made.
// Any other path is refused.
#pragma once

#include <memory>
#include <string>

#include "plan/CommandLine.h"
#include "preview/GLThread.h"
#include "preview/PreviewClip.h"
#include "preview/PreviewFrames.h"
#include "preview/PreviewSettings.h"
#include "plan/RenderPlan.h"
#include "preview/RenderRunner.h"

namespace httplib {
class Server;
class Request;
class Response;
} // namespace httplib

namespace filaro {

struct PreviewParts {
    const CommandLine& line;
    const RenderPlan& plan; // planned as far as the input and its sound, at the preview's size
    const PreviewClip& clip;
    PreviewSettings& settings;
    GLThread& gl;
    PreviewFrames& frames; // used on the GL thread only
    RenderRunner& renders;
};

class PreviewServer {
public:
    explicit PreviewServer(const PreviewParts& parts);
    ~PreviewServer();

    // Binds 127.0.0.1 at `port` (0: a free port the system picks): the port, or -1 when it is taken.
    int bind(int port);
    // Answers requests until stop().
    void serve();
    void stop();

private:
    void addRoutes();
    bool fromThisPage(const httplib::Request& req) const;
    std::string nextCommand() const;
    void answerState(httplib::Response& res) const;
    void answerLevels(httplib::Response& res) const;
    void answerSettings(const httplib::Request& req, httplib::Response& res);
    void answerFrame(const httplib::Request& req, httplib::Response& res);
    void startRender(httplib::Response& res);
    void answerRender(httplib::Response& res) const;
    void answerOutput(const httplib::Request& req, httplib::Response& res) const;

    PreviewParts p_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
};

} // namespace filaro
