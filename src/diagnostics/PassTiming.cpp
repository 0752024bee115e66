#include "diagnostics/PassTiming.h"

#include "gl/GL.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kf::diagnostics {
namespace {

constexpr int kSlots = 8;
constexpr uint32_t kFramesPerLine = 30;

// Process-wide and unguarded: hosts render from one thread at a time. Query names belong to the context
// that made them and a frame runs on one context, so each frame makes its queries and deletes them once
// their results are in: none is left behind by a released instance or a context the host destroys.
struct PassTimes {
    const bool enabled = platform::EnvironmentVariableSet("FX_PASS_TIMES"); // fixed when the library loads
    GLuint queries[kSlots] = {};
    bool pending[kSlots] = {};
    double milliseconds[kSlots] = {};
    int open = -1;
    uint32_t frames = 0;

    // The first slot of a frame makes the frame's queries.
    void MakeFrameQueries() {
        if (!queries[0])
            glGenQueries(kSlots, queries);
    }

    void CloseOpenSlot() {
        if (open < 0)
            return;
        glEndQuery(GL_TIME_ELAPSED);
        open = -1;
    }

    void CollectResultsAndDeleteQueries() {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!pending[slot])
                continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(queries[slot], GL_QUERY_RESULT, &nanoseconds);
            milliseconds[slot] += static_cast<double>(nanoseconds) / 1e6;
            pending[slot] = false;
        }
        glDeleteQueries(kSlots, queries);
        std::fill(std::begin(queries), std::end(queries), 0u);
    }

    void PrintAverages() {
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

PassTimes g_times; // made at load, so the switch is read when the host loads the library

} // namespace

void BeginPassSlot(PassSlot slot) {
    if (!g_times.enabled)
        return;
    g_times.MakeFrameQueries();
    g_times.CloseOpenSlot();
    const int index = static_cast<int>(slot);
    glBeginQuery(GL_TIME_ELAPSED, g_times.queries[index]);
    g_times.pending[index] = true;
    g_times.open = index;
}

void EndPassTimingFrame() {
    if (!g_times.enabled)
        return;
    g_times.CloseOpenSlot();
    g_times.CollectResultsAndDeleteQueries();
    if (++g_times.frames % kFramesPerLine == 0)
        g_times.PrintAverages();
}

} // namespace kf::diagnostics
