// The render itself, on three threads joined by bounded channels: decoding runs ahead of the GL thread (the
// caller's, with the context current), and encoding with the stills behind it, each by a few frames at most.
#pragma once

#include <cstdint>

#include "common/Progress.h"
#include "frames/FrameSource.h"
#include "frames/PluginInstances.h"
#include "out/AudioTracks.h"
#include "out/StillsAndSheet.h"
#include "out/VideoOutput.h"
#include "plan/ParameterExpressions.h"
#include "plan/RenderPlan.h"

namespace filaro {

struct RenderStages {
    const RenderPlan& plan;
    FrameSource& source;
    const AudioTracks& audio;
    RenderJobs& jobs;
    VideoOutput& video; // open when the plan wants a video
    StillWriter& stills;
    SweepSheet& sheet;
    Progress& progress;
    ParameterAnimation& animation;
};

struct RenderedFrames {
    int64_t done = 0;
    double lastSeconds = 0; // host time of the last frame drawn
};

// Opens the video the plan asks for, with the input's sound unless it is left out: exit code 3 when the
// sound cannot be read, decoded or converted, 4 when the file cannot be written, 2 when the options ask
// for what cannot be made.
void openVideo(const RenderPlan& plan, const FrameSource& source, AudioTracks& audio, VideoOutput& video);

// Draws every frame of the plan until the input ends or an interruption, with the animated parameters'
// values of each frame, and hands the main instance's frames to the video and the stills. A failure ends
// the program with exit code 1 (GL, plug-in), 3 (input or its sound) or 4 (output).
RenderedFrames renderFrames(const RenderStages& stages);

} // namespace filaro
