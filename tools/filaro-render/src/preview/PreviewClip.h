// The clip a preview shows, held in memory at the preview's size: every frame as the renderer's frame
// source decodes it, with its host time and the sound's levels measured as a render measures them, so that
// a frame drawn from here is the frame a render draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frames/FrameSource.h"
#include "frames/Pipeline.h"
#include "plan/RenderPlan.h"

namespace filaro {

class PreviewClip {
public:
    // Frames past this many bytes are left out: the preview then ends early, and says so.
    static constexpr size_t kMaxBytes = size_t(2) << 30;

    // Reads every frame of the planned input (at plan.size) and, when the plan has a sound, its levels.
    // Exit code 3 when the input or its sound cannot be read.
    void read(const RenderPlan& plan, FrameSource& source);

    size_t size() const { return frames_.size(); }
    const Frame& frame(size_t index) const { return frames_[index]; }
    // The whole input did not fit into kMaxBytes.
    bool cut() const { return cut_; }
    bool hasSound() const { return !wav_.empty(); }
    // The sound as a WAV file (one channel, 16 bits) for the page to play; empty without sound.
    const std::string& wav() const { return wav_; }

private:
    void measureSound(const RenderPlan& plan);
    void keepSound(const RenderPlan& plan);

    std::vector<Frame> frames_;
    bool cut_ = false;
    std::string wav_;
};

} // namespace filaro
