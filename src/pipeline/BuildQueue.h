// Programs made after instantiation, between the passes of later frames: a host call that makes a
// run of programs freezes the host's output for as long as the driver compiles.
#pragma once

#include "pipeline/FrameState.h"

#include <functional>
#include <vector>

namespace kf {

class BuildQueue {
public:
    // One program still to be made.
    struct Job {
        std::function<bool(const FrameState&)> wanted; // this frame's settings draw with it
        std::function<bool()> pending;                 // not made, and no build of it failed
        std::function<void()> build;                   // one step of its build
    };

    void Add(Job job) { jobs_.push_back(std::move(job)); }
    void Clear() { jobs_.clear(); }
    bool Drained() const { return jobs_.empty(); }

    // What the frame's settings want comes first, then the rest in the order added. One build a
    // call, more only while each is quick (as where the driver compiles on threads of its own).
    void Work(const FrameState& frame);
    // Every job, now, waiting for the driver.
    void FinishAll();

private:
    // The pending jobs, those the frame wants first.
    std::vector<Job*> InOrder(const FrameState& frame);
    void DropFinished();

    std::vector<Job> jobs_;
};

} // namespace kf
