/*
 * Decides how a render ends and reports it. An interrupted render and one without frames are
 * turned away first, and both abandon the video. Otherwise the video is completed, then the sheet
 * is written, then the notes go to stderr and the summary to stdout. The sheet's note becomes part
 * of the summary line, so the sheet has to be written before that line is composed.
 */
#include "run/RenderSummary.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "common/Failure.h"
#include "common/Interruption.h"

namespace filaro {
namespace {

// "out.mp4 (h264); 3 stills in st/; sweep sheet s.png": what the render made, for the summary line.
std::string whatWasMade(const RenderStages& stages, const std::string& sheetNote) {
    const RenderPlan& plan = stages.plan;
    std::string what;
    if (plan.wantVideo())
        what = plan.output + " (" + codecName(plan.codec) + ")";
    if (stages.stills.count())
        what += (what.empty() ? "" : "; ") + countOf(stages.stills.count(), "still") + " in " +
                plan.stillsDir + "/";
    // The note brings its own two-character separator, which is cut off when nothing stands before
    // it.
    if (!sheetNote.empty())
        what += what.empty() ? sheetNote.substr(2) : sheetNote;
    return what;
}

void printSummary(const RenderStages& stages, const RenderedFrames& frames, const std::string& sheetNote) {
    const RenderPlan& plan = stages.plan;
    const double secs = stages.progress.elapsedSeconds();
    std::printf("filaro-render: %s %ux%u at %.4g fps in %.1f s (%.1f fps) from %s -> %s\n",
                countOf(frames.done, "frame").c_str(), plan.size.width, plan.size.height, plan.fps, secs,
                secs > 0 ? double(frames.done) / secs : 0.0,
                plan.demo() ? "the demo clip" : plan.input.c_str(), whatWasMade(stages, sheetNote).c_str());
}

// With -v: the values the expressions gave, a line a parameter.
void printValuesEachSecond(const ParameterAnimation& animation) {
    std::istringstream lines(animation.valuesEachSecond());
    for (std::string line; std::getline(lines, line);)
        std::fprintf(stderr, "filaro-render: %s\n", line.c_str());
}

} // namespace

int finishRender(const RenderStages& stages, const RenderedFrames& frames) {
    const RenderPlan& plan = stages.plan;
    // Tested before the frame count, so that a render stopped before its first frame answers with
    // the signal's code and not as an empty input.
    if (interrupted()) {
        stages.video.abandon();
        std::fprintf(stderr, "filaro-render: interrupted after %s%s\n", countOf(frames.done, "frame").c_str(),
                     plan.wantVideo() ? "; the partial video was removed" : "");
        return interruptionExitCode();
    }
    if (frames.done == 0) {
        stages.video.abandon();
        fail(kExitInput, "the input ended before the first frame");
    }
    // The video ends one frame's time after its last frame starts: at 25 fps, a last frame at 3.96
    // s gives an end of 4.00 s.
    if (plan.wantVideo() && !stages.video.finish(frames.lastSeconds + 1.0 / plan.fps))
        fail(kExitOutput, stages.video.error());
    const std::string sheetNote = stages.sheet.write(frames.done);
    if (const auto& damaged = stages.audio.damagedAt())
        std::fprintf(stderr,
                     "filaro-render: damaged sound was skipped, first at %.2f s; its gaps are silent\n",
                     *damaged);
    // A shortfall is noted only when the input ran out and a count was asked for, such as 80
    // frames drawn of 100; without a count, reaching the end is the normal finish.
    if (stages.source.ended() && plan.framesWanted && frames.done < *plan.framesWanted)
        std::fprintf(stderr, "filaro-render: the input ended after %lld of the %s asked for\n",
                     static_cast<long long>(frames.done), countOf(*plan.framesWanted, "frame").c_str());
    if (plan.verbose)
        printValuesEachSecond(stages.animation);
    if (!plan.quiet)
        printSummary(stages, frames, sheetNote);
    return kExitOk;
}

} // namespace filaro
