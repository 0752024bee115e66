// Cost of one whole Filaro frame through plugMain, as a host pays it: fields, main pass and upscale,
// or with the debris layer in place of the upscale, with glFinish so llvmpipe's work is inside the
// measured time. FrameParts puts the frame beside its size-independent part and the look's bare
// arithmetic, measured in the same iterations, so their ratios come from one run.
#include "BareLookPass.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

// Steady frames are timed: every program is made with the instance, none in a frame.
const bool kWaitBuilds = setenv("FX_WAIT_BUILDS", "1", 1) == 0;

std::vector<uint8_t> Pattern(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 37) % 251);
    return pixels;
}

// A keyed figure (an opaque patterned block over a half-covered background) whose left edge is at x.
std::vector<uint8_t> FigureAt(uint32_t width, uint32_t height, uint32_t x) {
    std::vector<uint8_t> pixels = Pattern(width, height);
    for (uint32_t row = 0; row < height; ++row)
        for (uint32_t col = 0; col < width; ++col) {
            const bool inside = col >= x && col < x + width / 4 && row >= height / 4 && row < height * 3 / 4;
            uint8_t* p = &pixels[(static_cast<size_t>(row) * width + col) * 4];
            p[3] = inside ? 255 : 128;
            for (int c = 0; c < 3; ++c)
                p[c] = std::min(p[c], p[3]);
        }
    return pixels;
}

// Renders frames alternating between the pictures, one frame per iteration.
void RunFrames(benchmark::State& state, uint32_t width, uint32_t height,
               const std::vector<std::pair<std::string, float>>& settings,
               const std::vector<std::vector<uint8_t>>& pictures) {
    kfhost::GLContext context;
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    kfhost::HostInstance instance(library);
    if (!context.ok() || !library.ok() || !instance.instantiate(width, height)) {
        state.SkipWithError("the plug-in does not instantiate");
        return;
    }
    for (const auto& [name, value] : settings)
        instance.setParameter(name, value);
    std::vector<kfhost::Texture> inputs;
    for (const std::vector<uint8_t>& picture : pictures)
        inputs.push_back(kfhost::createTextureRGBA8(width, height, picture.data()));
    kfhost::Framebuffer output = kfhost::createFramebuffer(width, height);
    double hostTime = 0.0;
    size_t frame = 0;
    for (auto _ : state) {
        instance.setTime(hostTime += 1.0 / 30.0);
        if (!instance.processFrame(inputs[frame++ % inputs.size()].asInput(), output.fbo)) {
            state.SkipWithError("frame failed");
            break;
        }
        glFinish();
    }
    instance.deinstantiate();
}

// Arguments: output width, height, and the "Render_Scale" option (1 "Full", 3 "50%").
void FilaroFrame(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
    RunFrames(state, width, height, {{"Render_Scale", static_cast<float>(state.range(2))}},
              {Pattern(width, height)});
}

BENCHMARK(FilaroFrame)
    ->Args({640, 360, 1})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments as above plus the "Material" option (9 "Sparks", 8 "Light"). A keyed figure jumps back
// and forth, so pieces keep being born and the render pass has living pieces to draw.
void FilaroDebrisFrame(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
    const std::vector<std::pair<std::string, float>> settings = {
        {"Render_Scale", static_cast<float>(state.range(2))},
        {"Scope", 1.0f},
        {"Debris", 1.0f},
        {"Material", static_cast<float>(state.range(3))},
    };
    RunFrames(state, width, height, settings,
              {FigureAt(width, height, width / 3), FigureAt(width, height, width / 3 + width / 20)});
}

BENCHMARK(FilaroDebrisFrame)
    ->Args({640, 360, 1, 9})
    ->Args({1280, 720, 1, 9})
    ->Args({1920, 1080, 1, 9})
    ->Args({1920, 1080, 3, 9})
    ->Args({1280, 720, 1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Wall milliseconds, and milliseconds of this thread's CPU: with LP_NUM_THREADS=0 llvmpipe draws
// on this thread, so the CPU figure is the frame's work even on a machine other programs keep busy.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = ThreadCpuMilliseconds();

    static double ThreadCpuMilliseconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
    double WallMs() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    }
    double CpuMs() const { return ThreadCpuMilliseconds() - cpu; }
};

// The part of a frame that does not grow with the output: a frame at 64 x 36, whose fields are as big
// as a 16:9 output's and whose main pass is negligible.
constexpr uint32_t kFixedWidth = 64, kFixedHeight = 36;

// Arguments: output width and height (16:9), default settings. Per iteration, each with glFinish:
// a whole frame, a frame at 64 x 36 (the fixed part) and the bare look at the output size. The
// main pass alone is the whole frame less the fixed part.
void FrameParts(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
    kfhost::GLContext context;
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    kfhost::HostInstance whole(library), fixed(library);
    kfbench::BareLookPass bare;
    if (!context.ok() || !library.ok() || !whole.instantiate(width, height) ||
        !fixed.instantiate(kFixedWidth, kFixedHeight) || !bare.Create()) {
        state.SkipWithError("the plug-in or the bare look does not start");
        return;
    }
    const kfhost::Texture wholeInput =
        kfhost::createTextureRGBA8(width, height, Pattern(width, height).data());
    const kfhost::Texture fixedInput =
        kfhost::createTextureRGBA8(kFixedWidth, kFixedHeight, Pattern(kFixedWidth, kFixedHeight).data());
    kfhost::Framebuffer wholeOutput = kfhost::createFramebuffer(width, height);
    kfhost::Framebuffer fixedOutput = kfhost::createFramebuffer(kFixedWidth, kFixedHeight);
    const auto timedFrame = [](kfhost::HostInstance& instance, const kfhost::Texture& input,
                               const kfhost::Framebuffer& output, double time, double& wallMs,
                               double& cpuMs) {
        instance.setTime(time);
        glFinish();
        const Stopwatch watch;
        const bool ok = instance.processFrame(input.asInput(), output.fbo);
        glFinish();
        wallMs += watch.WallMs();
        cpuMs += watch.CpuMs();
        return ok;
    };
    double wall[3] = {0, 0, 0}, cpu[3] = {0, 0, 0}; // whole, fixed, bare
    double time = 0.0;
    for (auto _ : state) {
        time += 1.0 / 30.0;
        if (!timedFrame(whole, wholeInput, wholeOutput, time, wall[0], cpu[0]) ||
            !timedFrame(fixed, fixedInput, fixedOutput, time, wall[1], cpu[1])) {
            state.SkipWithError("frame failed");
            break;
        }
        const Stopwatch watch;
        wall[2] += bare.Draw(static_cast<int>(width), static_cast<int>(height), static_cast<float>(time));
        cpu[2] += watch.CpuMs();
    }
    const double frames = static_cast<double>(state.iterations());
    const auto report = [&](const char* name, const double(&figures)[3]) {
        const double wholeMs = figures[0] / frames, fixedMs = figures[1] / frames,
                     bareMs = figures[2] / frames;
        state.counters[std::string(name) + "whole_ms"] = wholeMs;
        state.counters[std::string(name) + "fixed_ms"] = fixedMs;
        state.counters[std::string(name) + "main_ms"] = wholeMs - fixedMs;
        state.counters[std::string(name) + "bare_ms"] = bareMs;
        state.counters[std::string(name) + "fixed/bare"] = fixedMs / bareMs;
        state.counters[std::string(name) + "main/bare"] = (wholeMs - fixedMs) / bareMs;
    };
    report("", wall);
    report("cpu_", cpu);
    bare.Release();
    whole.deinstantiate();
    fixed.deinstantiate();
}

BENCHMARK(FrameParts)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
