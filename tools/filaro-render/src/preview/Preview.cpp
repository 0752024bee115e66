/*
 * Plans the clip as a render would, but at a reduced size, reads it into memory and serves it to a
 * browser page until interrupted. Options, plug-in, input and sound are planned first, so that
 * their errors end the program before the page is announced. The server shares the plan, clip,
 * settings and render runner, and reaches the plug-in's pictures through one GL thread. The main
 * thread then blocks in serve() while a watcher thread waits for the interruption that stops it.
 */
#include "preview/Preview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "common/Failure.h"
#include "frames/FrameSource.h"
#include "frames/GLDevices.h"
#include "preview/GLThread.h"
#include "common/Interruption.h"
#include "frames/PluginInstances.h"
#include "preview/PreviewClip.h"
#include "preview/PreviewFrames.h"
#include "preview/PreviewServer.h"
#include "preview/PreviewSettings.h"
#include "plan/RenderPlan.h"
#include "preview/RenderRunner.h"
#include "plan/SoundPlan.h"
#include "kfhost/GLContext.h"

namespace filaro {
namespace {

// Options that shape only a render's own files. The preview would drop them without a word, and a user who
// typed one expects something of it: refused instead, with what the preview does in its place.
constexpr std::pair<const char*, const char*> kRenderOnlyOptions[] = {
    {"--stills", "the preview writes no stills"},
    {"--stills-alpha", "the preview writes no stills"},
    {"--still-every", "the preview writes no stills"},
    {"--sweep", "the preview draws no contact sheet; move the parameter's slider instead"},
    {"--sheet", "the preview draws no contact sheet"},
    {"--sheet-frame", "the preview draws no contact sheet"},
    {"--sheet-width", "the preview draws no contact sheet"},
    {"--overwrite", "the page's Render button never overwrites a file: it picks a free name"},
    {"--list-params", "the page lists every parameter"},
};

// Ends the program at the first such option in table order, so a command line with several of them
// is told about one at a time.
void refuseRenderOnlyOptions(const CommandLine& line) {
    for (const auto& [option, instead] : kRenderOnlyOptions)
        if (line.given(option))
            fail(kExitUsage, std::string(option) + " does nothing with --preview: " + instead +
                                 "; leave it out, or render without --preview");
}

// The render's size (--size, else the input's) fitted into the --preview-size box, never enlarged.
Size previewSize(const CommandLine& line, const RenderPlan& plan, const VideoInput* video) {
    std::string err;
    const std::optional<Size> box = parseSize(line.previewSize, &err);
    if (!box)
        fail(kExitUsage, "--preview-size: " + err);
    const Size full = plan.sizeAsked ? *plan.sizeAsked
                      : video        ? Size{video->width(), video->height()}
                                     : Size{DemoClip::kDefaultWidth, DemoClip::kDefaultHeight};
    // The smaller ratio wins, so both sides fit and the shape is kept: 1920x1080 in a 640x640 box
    // scales by 1/3, not 0.59, and gives 640x360. The 1.0 keeps a small clip at its own size.
    const double scale = std::min({1.0, double(box->width) / full.width, double(box->height) / full.height});
    const auto side = [&](uint32_t s) { return std::max(kMinSide, uint32_t(std::lround(s * scale))); };
    return {side(full.width), side(full.height)};
}

// The plan as a render makes it, as far as the input and its sound, at the preview's size.
void planPreview(RenderPlan& plan, const CommandLine& line, FrameSource& source) {
    // The order matters: video() is asked for once the source is open, previewSize() reads the
    // --size value before the result replaces it, planInput() then works from the replaced size,
    // and planSound() needs the length planInput() finds.
    source.open(plan);
    plan.sizeAsked = previewSize(line, plan, source.video());
    planInput(plan, source.video());
    planSound(plan, source.video());
}

// The GL context and the preview's pictures, made, used and freed on the GL thread.
struct PreviewGL {
    // Declared first, so it is destroyed last, after the pointers that its work fills and empties.
    GLThread thread;
    std::unique_ptr<kfhost::GLContext> context;
    std::unique_ptr<PreviewFrames> frames;

    // run() waits for the work, so capturing the arguments by reference is sound, and whatever the
    // work throws comes out of this constructor.
    PreviewGL(const CommandLine& line, const kfhost::PluginLibrary& lib, const std::string& pluginPath,
              const PreviewClip& clip, const RenderPlan& plan) {
        thread.run([&] {
            context = std::make_unique<kfhost::GLContext>(contextOptions(line.device));
            checkContext(*context, line.device, line.verbose);
            frames = std::make_unique<PreviewFrames>(lib, pluginPath, clip, plan);
        });
    }
    // The pictures go first, while the context they were made in still exists, and both go on the
    // thread that made them.
    ~PreviewGL() {
        thread.run([&] {
            frames.reset();
            context.reset();
        });
    }
};

// Polls ten times a second. `served` lets the loop end when serve() returns without an
// interruption; otherwise the join in runPreview() would wait forever.
void stopOnInterruption(PreviewServer& server, const std::atomic<bool>& served) {
    while (!interrupted() && !served)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
}

void readClip(PreviewClip& clip, const RenderPlan& plan, FrameSource& source) {
    if (!plan.quiet)
        std::fprintf(stderr, "filaro-render: reading the clip for the preview...\n");
    clip.read(plan, source);
    if (clip.cut())
        std::fprintf(stderr, "filaro-render: the preview holds the first %zu frames of the clip only\n",
                     clip.size());
}

} // namespace

int runPreview(const CommandLine& line) {
    refuseRenderOnlyOptions(line);
    RenderPlan plan = planOptions(line);
    useRenderClock();
    // The locals are destroyed in reverse order, so the library, declared before the GL objects,
    // outlives the pictures made with it, and the server goes before everything it was given.
    kfhost::PluginLibrary lib;
    const std::string pluginPath = loadPlugin(lib, line.plugin, line.verbose);
    const std::vector<kfhost::ParameterInfo> table = lib.parameters();
    planParameters(plan, line, table);
    FrameSource source;
    planPreview(plan, line, source);
    PreviewClip clip;
    // The clip is still empty here; readClip() fills it further down, before the server starts
    // answering.
    PreviewGL gl(line, lib, pluginPath, clip, plan);
    PreviewSettings settings(plan, table, clip);
    RenderRunner renders;
    PreviewServer server({line, plan, clip, settings, gl.thread, *gl.frames, renders});
    // Bound before the clip is read, so that a port in use is reported without waiting for the
    // decoding. The result is the port to print, as --port 0 leaves the choice open.
    const int port = server.bind(line.port);
    if (port < 0)
        fail(kExitUsage, "cannot listen on 127.0.0.1:" + std::to_string(line.port) +
                             ": the port is in use; choose another with --port (0 picks a free one)");
    // Comes before the reading because PreviewClip::read() checks for an interruption at every
    // frame, so Ctrl-C can cut a long read short.
    catchInterruptions();
    readClip(clip, plan, source);
    settings.takeCommandLine(line);
    std::printf("Preview of %s at http://127.0.0.1:%d/ (Ctrl-C ends it)\n",
                plan.demo() ? "the demo clip" : ("'" + plan.input + "'").c_str(), port);
    // Standard output may be buffered when it is not a terminal; without the flush the address
    // could stay unseen while serve() blocks.
    std::fflush(stdout);

    std::atomic<bool> served{false};
    std::thread watcher([&] { stopOnInterruption(server, served); });
    server.serve();
    // Releases the watcher, which must be joined before `server` and `served`, both held by
    // reference, go out of scope.
    served = true;
    watcher.join();
    renders.stop();
    return kExitOk;
}

} // namespace filaro
