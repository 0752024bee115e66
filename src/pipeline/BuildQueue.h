// Programs made after instantiation, and their warm-ups (see Priming.h), between the passes of later
// frames: a host call that makes a run of programs, or draws a run of them for the first time,
// freezes the host's output for as long as the driver compiles.
#pragma once

#include "pipeline/FrameState.h"

#include <functional>
#include <vector>

namespace kf {

class BuildQueue {
public:
    // One program still to be made, or one first draw of a made program still to be paid.
    struct Job {
        std::function<bool(const FrameState&)> wanted; // this frame's settings draw with it
        std::function<bool(const FrameState&)> due;    // something is left to do for it
        std::function<void(const FrameState&)> step;   // one step of its build, or its warm-up
        // A warm-up stays queued: which draw is due follows the settings of the frame.
        bool warmUp = false;
    };

    void Add(Job job) { jobs_.push_back(std::move(job)); }
    void Clear() { jobs_.clear(); }

    // What the frame's settings want comes first, then the rest in the order added. One build a
    // call, more only while each is quick (as where the driver compiles on threads of its own); a
    // warm-up only as a call's first step, and nothing after it, as its cost is the driver's code
    // generation, which no earlier step said anything about.
    void Work(const FrameState& frame);
    // Every build, now, waiting for the driver; warm-ups are dropped.
    void FinishAll();

private:
    // The jobs due, those the frame wants first.
    std::vector<Job*> InOrder(const FrameState& frame);
    void DropFinishedBuilds();

    std::vector<Job> jobs_;
};

} // namespace kf
