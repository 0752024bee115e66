/*
 * Supplies the render's frames one at a time, drawn by the demo clip or read from a video. open()
 * checks the input, sets how it is to be decoded and opens it; next() then fills the frame whose
 * index the caller has set. When next() answers false, error() and ended() tell a failure, an
 * exhausted input and a planned end apart. The demo path leaves the video object unopened.
 */
#include "frames/FrameSource.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/Failure.h"
#include "common/Interruption.h"
#include "common/Paths.h"
#include "kfhost/Png.h"

namespace filaro {
namespace {

// A single file, not a sequence pattern, is checked first for a plainer message than FFmpeg's.
void checkInputFile(const std::string& input) {
    // The checks run from plain to specific: a folder also exists and may be readable, so it has
    // to be caught before access() would let it pass.
    if (!fileExists(input))
        fail(kExitInput, "cannot open input '" + input + "': " + std::strerror(ENOENT));
    if (isDirectory(input))
        fail(kExitInput, "input '" + input + "' is a folder; for an image sequence give a pattern such as '" +
                             input + "/frame_%04d.png'");
    if (::access(input.c_str(), R_OK) != 0)
        fail(kExitInput, "cannot open input '" + input + "': " + std::strerror(errno));
}

// What the render does differently from a plain read of the input, said once.
void tellHowTheInputIsRead(const RenderPlan& plan, const VideoInput& video) {
    if (video.deinterlacing() && !plan.quiet)
        std::fprintf(stderr, "filaro-render: the input is interlaced; its fields are joined by FFmpeg's "
                             "bwdif deinterlacer (--no-deinterlace keeps them)\n");
    if (video.turnedDegrees() != 0 && !plan.quiet) {
        // The container name is empty when the output is pictures rather than a video file, which
        // changes the wording.
        const std::string container = videoContainer(plan);
        const std::string output = container.empty() ? "PNG pictures" : "a ." + container + " file";
        std::fprintf(
            stderr,
            "filaro-render: the input's pictures are stored turned; they are turned upright (%d degrees "
            "clockwise) before the effect, as %s cannot keep the turn\n",
            video.turnedDegrees(), output.c_str());
    }
    if (video.readsOnce() && video.hasAudio() && !plan.noAudio)
        std::fprintf(stderr, "filaro-render: the input is a pipe, which can be read only once: its sound "
                             "is left out\n");
}

} // namespace

void FrameSource::open(const RenderPlan& plan) {
    demo_ = plan.demo();
    clip_.backgroundAlpha = plan.demoAlpha;
    if (demo_)
        return;
    if (!plan.isSequence())
        checkInputFile(plan.input);
    // Start number, fields and turn are settled before the video is opened; a negative start
    // number means none was given.
    if (plan.startNumber >= 0)
        video_.startSequenceAt(plan.startNumber);
    if (!plan.deinterlace)
        video_.keepFields();
    if (!videoKeepsTurn(plan))
        video_.turnUpright();
    // interrupted() is handed over as the stop check, so that Ctrl-C also ends a wait on a slow
    // input.
    if (!video_.open(plan.input, plan.fps, interrupted))
        fail(kExitInput, video_.error());
    video_.convertForGL();
    tellHowTheInputIsRead(plan, video_);
}

bool FrameSource::next(const RenderPlan& plan, Frame& f) {
    const int64_t limit = plan.frameLimit();
    // A negative limit means none. With a limit of 300 the last frame has index 299, and returning
    // here leaves ended_ alone, so a planned end does not look like an input that ran out.
    if (limit >= 0 && f.index >= limit)
        return false;
    if (!demo_)
        return nextDecoded(plan, f);
    const Size& size = plan.size;
    f.seconds = double(f.index) / plan.fps;
    clip_.render(f.seconds, size.width, size.height, f.pixels);
    kfhost::flipRowsRGBA8(f.pixels.data(), size.width, size.height); // GL rows start at the bottom
    return true;
}

bool FrameSource::nextDecoded(const RenderPlan& plan, Frame& f) {
    const Size& size = plan.size;
    bool got;
    if (plan.keepTimeStamps) {
        // Here the input's own time stamps set f.seconds. The cut lies half a frame before the
        // wanted length: for 2 s at 25 fps it is 1.98, so the frame at 1.96 is kept and the one at
        // 2.00 is dropped.
        got = video_.nextFrame(size.width, size.height, f.pixels, f.seconds);
        // A length shorter than a frame still renders the first.
        if (got && f.index > 0 && plan.secondsWanted && f.seconds >= *plan.secondsWanted - 0.5 / plan.fps)
            return false;
    } else {
        // At a constant rate the time follows from the index alone, so rounding does not add up:
        // frame 45 at 30 fps is at 1.5 s.
        f.seconds = double(f.index) / plan.fps;
        got = video_.frameAt(f.seconds, size.width, size.height, f.pixels);
    }
    // A failure while reading ahead matters only once the frame it concerns is asked for.
    error_ = got ? "" : video_.error();
    // Set only when no picture came and no error was told; a failed read is not an end.
    ended_ = !got && error_.empty();
    return got;
}

} // namespace filaro
