// The main pass beside the look's bare arithmetic and the whole frame, at 1280x720, 1920x1080 and
// 3840x2160, at default settings and with the studio and volume relighting on. Pass times are GPU
// times from timer queries; whole frames are wall times through plugMain with glFinish.
#include "BareLookPass.h"

#include <kfhost/GLContext.h>

#include <benchmark/benchmark.h>

namespace {

void BareLook(benchmark::State& state) {
    kfhost::GLContext context;
    kfbench::BareLookPass pass;
    if (!context.ok() || !pass.Create()) {
        state.SkipWithError("no GL context or bare look program");
        return;
    }
    float time = 1.0f;
    for (auto _ : state) {
        const double milliseconds = pass.Draw(static_cast<int>(state.range(0)),
                                              static_cast<int>(state.range(1)), time += 1.0f / 30.0f);
        if (milliseconds < 0.0) {
            state.SkipWithError("the bare look did not draw");
            break;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
    pass.Release();
}

BENCHMARK(BareLook)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(4);

} // namespace

BENCHMARK_MAIN();
