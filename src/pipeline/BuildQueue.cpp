#include "pipeline/BuildQueue.h"

#include <algorithm>
#include <chrono>

namespace kf {
namespace {

// A build this short is lost in a frame's own time: the next one may follow in the same frame.
constexpr std::chrono::microseconds kQuickBuild{2000};

} // namespace

void BuildQueue::Work(const FrameState& frame, bool waitForAll) {
    if (waitForAll) {
        for (Job& job : jobs_)
            while (job.pending())
                job.build();
    }
    for (Job* job = Next(frame); job; job = Next(frame)) {
        const auto start = std::chrono::steady_clock::now();
        job->build();
        if (std::chrono::steady_clock::now() - start >= kQuickBuild)
            break;
    }
    DropFinished();
}

BuildQueue::Job* BuildQueue::Next(const FrameState& frame) {
    Job* first = nullptr;
    for (Job& job : jobs_) {
        if (!job.pending())
            continue;
        if (job.wanted(frame))
            return &job;
        if (!first)
            first = &job;
    }
    return first;
}

void BuildQueue::DropFinished() {
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const Job& job) { return !job.pending(); }),
                jobs_.end());
}

} // namespace kf
