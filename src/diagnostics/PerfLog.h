// A frame-rate log users can switch on without a console: with FX_PERF set, or a "perf_on" file in
// the KervFX folder of their documents, each instance appends a line to perf.log every 5 seconds.
#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"

#include <string>
#include <vector>

namespace kf::diagnostics {

// Where the marker is looked for and the log is written, in order; each ends with a separator.
std::vector<std::string> PerfCandidateFolders();

class PerfSampler {
public:
    // At the start of a render call, before any pass.
    void FrameBegin();
    // At the very end of a render call, after the pass timing.
    void FrameEnd(int viewportWidth, int viewportHeight, float renderScale);
    // Deletes the GL queries; the switch and the window figures stay.
    void Release();

private:
    struct Window {
        double start = 0.0;
        double cpuSum = 0.0, cpuMax = 0.0;
        double gpuSum = 0.0, gpuMax = 0.0;
        int frames = 0;
        int gpuSamples = 0;
    };

    void CheckSwitch(double now);
    void CollectGpuSamples();
    void WriteLine(double now, int viewportWidth, int viewportHeight, float renderScale) const;

    static constexpr int kSlots = 4;
    bool enabled_ = false;
    std::string folder_;
    bool created_ = false;
    GLuint queries_[2 * kSlots] = {}; // (begin, end) timestamp pairs
    gl::ContextKey queryContext_;     // the context the queries belong to
    bool pending_[kSlots] = {};
    int writeSlot_ = 0;
    double nextCheck_ = 0.0;
    double nextWrite_ = 0.0;
    double frameStart_ = 0.0;
    Window window_;
};

} // namespace kf::diagnostics
