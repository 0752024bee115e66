#include "pipeline/BuildQueue.h"

#include <algorithm>
#include <chrono>

namespace kf {
namespace {

// A build this short is lost in a frame's own time: the next one may follow in the same frame.
constexpr std::chrono::microseconds kQuickBuild{2000};

// Builds do not look at the frame.
const FrameState kNoFrame;

} // namespace

void BuildQueue::FinishAll() {
    for (Job& job : jobs_)
        while (!job.warmUp && job.due(kNoFrame))
            job.step(kNoFrame);
    jobs_.clear();
}

void BuildQueue::Work(const FrameState& frame) {
    // A step that leaves its build underway gets no second one in the same call: the driver is busy
    // with it on a thread of its own, and asking again would only wait for it.
    bool first = true;
    for (Job* job : InOrder(frame)) {
        if (job->warmUp && !first)
            break;
        const auto start = std::chrono::steady_clock::now();
        job->step(frame);
        first = false;
        if (job->warmUp || std::chrono::steady_clock::now() - start >= kQuickBuild)
            break;
    }
    DropFinishedBuilds();
}

std::vector<BuildQueue::Job*> BuildQueue::InOrder(const FrameState& frame) {
    std::vector<Job*> wanted, rest;
    for (Job& job : jobs_)
        if (job.due(frame))
            (job.wanted(frame) ? wanted : rest).push_back(&job);
    wanted.insert(wanted.end(), rest.begin(), rest.end());
    return wanted;
}

void BuildQueue::DropFinishedBuilds() {
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                               [](const Job& job) { return !job.warmUp && !job.due(kNoFrame); }),
                jobs_.end());
}

} // namespace kf
