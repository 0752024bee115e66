#include "diagnostics/PassTiming.h"

#include "gl/GL.h"
#include "platform/Platform.h"

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kf::diagnostics {
namespace {

constexpr int kSlots = 8;
constexpr uint32_t kFramesPerLine = 30;

const bool g_enabled = platform::EnvironmentVariableSet("FX_PASS_TIMES"); // fixed when the library loads

// The timers of the render call running on this thread. Query names belong to the context that made them
// and a render call runs on one context, so each call makes its queries and deletes them once their
// results are in: none is left behind by a released instance, a context the host destroys, or another
// host thread drawing on its own context at the same moment.
struct FrameTimers {
    GLuint queries[kSlots];
    bool pending[kSlots];
    int open; // the slot whose query runs, or -1

    // The first slot of a call makes the call's queries.
    void MakeQueries() {
        if (!queries[0]) {
            glGenQueries(kSlots, queries);
            open = -1;
        }
    }

    void CloseOpenSlot() {
        if (open < 0)
            return;
        glEndQuery(GL_TIME_ELAPSED);
        open = -1;
    }

    // Waits for the results, which are added to `milliseconds`, and deletes the queries.
    void Collect(double (&milliseconds)[kSlots]) {
        for (int slot = 0; slot < kSlots; ++slot) {
            milliseconds[slot] = 0.0;
            if (!pending[slot])
                continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(queries[slot], GL_QUERY_RESULT, &nanoseconds);
            milliseconds[slot] = static_cast<double>(nanoseconds) / 1e6;
            pending[slot] = false;
        }
        glDeleteQueries(kSlots, queries);
        for (GLuint& query : queries)
            query = 0;
    }
};
thread_local FrameTimers t_timers; // trivial: no initialisation per thread

// The averages run over the render calls of every instance on every thread.
struct Averages {
    std::mutex lock;
    double milliseconds[kSlots] = {};
    uint32_t frames = 0;

    void Add(const double (&frame)[kSlots]) {
        std::lock_guard<std::mutex> guard(lock);
        for (int slot = 0; slot < kSlots; ++slot)
            milliseconds[slot] += frame[slot];
        if (++frames % kFramesPerLine == 0)
            PrintAndRestart();
    }

    void PrintAndRestart() {
        const double n = kFramesPerLine;
        std::fprintf(stderr,
                     "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit %.3f "
                     "debris %.3f\n",
                     milliseconds[0] / n, milliseconds[1] / n, milliseconds[2] / n, milliseconds[3] / n,
                     milliseconds[4] / n, milliseconds[5] / n, milliseconds[6] / n, milliseconds[7] / n);
        for (double& sum : milliseconds)
            sum = 0.0;
    }
};

Averages& TheAverages() {
    static Averages averages;
    return averages;
}

} // namespace

void BeginPassSlot(PassSlot slot) {
    if (!g_enabled)
        return;
    FrameTimers& timers = t_timers;
    timers.MakeQueries();
    timers.CloseOpenSlot();
    const int index = static_cast<int>(slot);
    glBeginQuery(GL_TIME_ELAPSED, timers.queries[index]);
    timers.pending[index] = true;
    timers.open = index;
}

void EndPassTimingFrame() {
    if (!g_enabled)
        return;
    FrameTimers& timers = t_timers;
    timers.CloseOpenSlot();
    double milliseconds[kSlots];
    timers.Collect(milliseconds);
    TheAverages().Add(milliseconds);
}

} // namespace kf::diagnostics
