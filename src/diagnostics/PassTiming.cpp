#include "diagnostics/PassTiming.h"

#include "gl/GL.h"
#include "platform/Platform.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kf::diagnostics {
namespace {

constexpr int kSlots = 8;
constexpr uint32_t kFramesPerLine = 30;

// Query objects belong to the context that made them, so each context the frames run on gets its
// own eight; the sums and the frame count are shared by all of them.
struct QuerySet {
    void* context;
    GLuint queries[kSlots] = {};
    bool pending[kSlots] = {};
};

// Process-wide and unguarded: hosts render from one thread at a time.
struct PassTimes {
    const bool enabled = platform::EnvironmentVariableSet("FX_PASS_TIMES"); // fixed when the library loads
    std::vector<QuerySet> sets;
    double milliseconds[kSlots] = {};
    int open = -1;
    uint32_t frames = 0;

    QuerySet& CurrentSet() {
        void* context = platform::CurrentGLContext();
        for (QuerySet& set : sets)
            if (set.context == context)
                return set;
        sets.push_back({context});
        glGenQueries(kSlots, sets.back().queries);
        return sets.back();
    }

    void CloseOpenSlot() {
        if (open < 0)
            return;
        glEndQuery(GL_TIME_ELAPSED);
        open = -1;
    }

    void CollectResults(QuerySet& set) {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!set.pending[slot])
                continue;
            GLuint64 nanoseconds = 0;
            glGetQueryObjectui64v(set.queries[slot], GL_QUERY_RESULT, &nanoseconds);
            milliseconds[slot] += static_cast<double>(nanoseconds) / 1e6;
            set.pending[slot] = false;
        }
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
    QuerySet& set = g_times.CurrentSet();
    g_times.CloseOpenSlot();
    const int index = static_cast<int>(slot);
    glBeginQuery(GL_TIME_ELAPSED, set.queries[index]);
    set.pending[index] = true;
    g_times.open = index;
}

void EndPassTimingFrame() {
    if (!g_times.enabled)
        return;
    g_times.CloseOpenSlot();
    g_times.CollectResults(g_times.CurrentSet());
    if (++g_times.frames % kFramesPerLine == 0)
        g_times.PrintAverages();
}

} // namespace kf::diagnostics
