// Where a render's frames come from: the built-in demo clip, or a video file or image sequence decoded at
// the render size. Frames come out premultiplied with rows bottom-up, as the GL thread uploads them.
#pragma once

#include <string>

#include "frames/Pipeline.h"
#include "pictures-in/DemoClip.h"
#include "pictures-in/VideoInput.h"
#include "plan/RenderPlan.h"

namespace filaro {

class FrameSource {
public:
    // Opens the plan's input file (the demo clip needs nothing); exit code 3 when it cannot be read.
    void open(const RenderPlan& plan);
    // Before the first frame: the decoded pictures come as deep as the plan's inputBits().
    void matchDepth(const RenderPlan& plan) {
        if (plan.inputBits() > 8)
            video_.convertDeep();
    }
    // The opened video, null for the demo clip.
    const VideoInput* video() const { return demo_ ? nullptr : &video_; }

    // Fills the frame numbered f.index at its host time, as the fully planned render asks. False at the
    // end of the input or of the render, or on a failure, which error() then tells.
    bool next(const RenderPlan& plan, Frame& f);
    // The input ran out before the render's end.
    bool ended() const { return ended_; }
    const std::string& error() const { return error_; }

private:
    bool nextDecoded(const RenderPlan& plan, Frame& f);

    bool demo_ = true;
    DemoClip clip_;
    VideoInput video_;
    bool ended_ = false;
    std::string error_;
};

} // namespace filaro
