// The pictures a render writes beside its video: PNG stills of the main instance's frames, and the sweep's
// contact sheet, one cell for each sweep instance's picture of the same frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Image.h"
#include "frames/Pipeline.h"
#include "frames/PluginInstances.h"
#include "plan/RenderPlan.h"

namespace filaro {

class StillWriter {
public:
    explicit StillWriter(const RenderPlan& plan) : plan_(plan) {}
    // Writes the frame as a still when it is one, taking its pixels; "" or the failure message.
    std::string write(Frame& f);
    int64_t count() const { return count_; }

private:
    const RenderPlan& plan_;
    int64_t count_ = 0;
};

class SweepSheet {
public:
    explicit SweepSheet(const RenderPlan& plan)
        : plan_(plan), cells_(plan.sweep ? plan.sweep->values.size() : 0) {}
    // At the sheet frame, keeps each sweep instance's picture and releases the instance: it has no more
    // frames to draw. Runs on the GL thread.
    void capture(int64_t frameIndex, RenderJobs& jobs);
    // Writes the sheet (exit code 4 when it cannot), or warns that the input ended before the sheet frame.
    // Answers the summary's note on it, "" without one.
    std::string write(int64_t framesDone);

private:
    void explainSameCells() const;

    const RenderPlan& plan_;
    std::vector<Image> cells_;
};

} // namespace filaro
