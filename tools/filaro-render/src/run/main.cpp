// filaro-render: renders a clip through the Kerv Filaro FFGL plug-in on a headless GL context, as a VJ host
// would (plugMain only), and writes a video, PNG stills and a parameter-sweep contact sheet.
//
// A render goes through these stages, each in its own unit (the folders are listed in CMakeLists.txt):
//   plan/CommandLine       the options as typed
//   plan/RenderPlan        the options worked into a render plan, checked stage by stage; SoundPlan its sound
//   frames/PluginInstances the plug-in, loaded as a host loads it, and the instances the render drives
//   frames/FrameSource     the demo clip or the decoded input
//   run/FramePipeline      decoding, drawing on the GL thread, and encoding, on three threads
//   out/StillsAndSheet     the PNG stills and the sweep's contact sheet
//   run/RenderSummary      the finished files, the summary line and the exit code
// With --preview the clip goes through the same stages into a page in a browser instead (preview/).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "common/AvError.h"
#include "common/Failure.h"
#include "common/Interruption.h"
#include "common/Progress.h"
#include "frames/FrameSource.h"
#include "frames/GLDevices.h"
#include "frames/PluginInstances.h"
#include "kfhost/GLContext.h"
#include "kfhost/PluginLibrary.h"
#include "out/AudioTracks.h"
#include "out/StillsAndSheet.h"
#include "out/VideoOutput.h"
#include "plan/CommandLine.h"
#include "plan/RenderPlan.h"
#include "plan/SoundPlan.h"
#include "preview/Preview.h"
#include "run/FramePipeline.h"
#include "run/LeftoverPartials.h"
#include "run/RenderSummary.h"

using namespace filaro;

namespace {

int listParameters(const kfhost::PluginLibrary& lib, const std::vector<kfhost::ParameterInfo>& table) {
    std::printf("%s (%s), %zu parameters:\n", lib.name().c_str(), lib.uniqueId().c_str(), table.size());
    std::fputs(formatParameterTable(table).c_str(), stdout);
    return kExitOk;
}

Progress::Style progressStyle(const RenderPlan& plan) {
    if (plan.progressLines)
        return Progress::Style::Lines;
    return !plan.quiet && stderrIsTerminal() ? Progress::Style::Bar : Progress::Style::None;
}

// From the plan to the finished files; the stages' resources live here, in the order they are made.
int render(const CommandLine& line) {
    RenderPlan plan = planOptions(line);
    limitFFmpegLog(plan.quiet);
    useRenderClock();
    kfhost::PluginLibrary lib;
    plan.pluginPath = loadPlugin(lib, line.plugin, line.verbose);
    const std::vector<kfhost::ParameterInfo> table = lib.parameters();
    if (line.listParams)
        return listParameters(lib, table);
    planParameters(plan, line, table);

    kfhost::GLContext context(contextOptions(line.device));
    checkContext(context, line.device, line.verbose);
    FrameSource source;
    source.open(plan);
    planInput(plan, source.video());
    planSound(plan, source.video());
    planOutputs(plan);
    source.matchDepth(plan);
    removeLeftoverPartials(plan);

    RenderJobs jobs(lib, plan.pluginPath, plan);
    catchInterruptions();
    const PartialFile partialVideo(plan.wantVideo() ? temporaryPathFor(plan.output) : "");
    AudioTracks audio;
    VideoOutput video;
    openVideo(plan, source, audio, video);
    StillWriter stills(plan);
    SweepSheet sheet(plan);
    Progress progress(plan.framesToRender(), progressStyle(plan));
    ParameterAnimation animation(plan.animated);
    const RenderStages stages{plan, source, audio, jobs, video, stills, sheet, progress, animation};
    return finishRender(stages, renderFrames(stages));
}

int run(int argc, char** argv) {
    CommandLine line;
    if (const auto done = parseCommandLine(argc, argv, line))
        return *done;
    if (line.version) {
        std::printf("filaro-render %s\n", FILARO_RENDER_VERSION);
        return kExitOk;
    }
    if (line.listDevices)
        return printDevices();
    if (line.preview)
        return runPreview(line);
    return render(line);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        return f.code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "filaro-render: %s\n", e.what());
        return kExitRender;
    }
}
