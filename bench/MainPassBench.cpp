// Filaro's main pass beside the look's bare arithmetic and the whole frame, at 1280x720, 1920x1080
// and 3840x2160, at default settings and with the studio and volume relighting at 1, plus the time
// to make the first and a second instance. Draws are timed between two glFinish calls (llvmpipe's
// timer queries miss its rasteriser threads); whole frames are wall times through plugMain.
//
// "Before" figures come from the same run: the main pass of the one program with every branch
// (nothing pinned), and, when KF_BENCH_BEFORE_PLUGIN names an older build of the library, its
// frames and instantiation. Set MESA_SHADER_CACHE_DISABLE=true to time cold compiles.
#include "BareLookPass.h"
#include "MainPassRig.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Steady frames are timed: every program is made with the instance, none in a frame.
const bool kWaitBuilds = setenv("FX_WAIT_BUILDS", "1", 1) == 0;

using Settings = std::map<std::string, float>;

const Settings kSettings[] = {{}, {{"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}};
const char* const kSettingNames[] = {"default", "studio+volume"};
const int kSizes[][2] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

const char* BeforePlugin() {
    return std::getenv("KF_BENCH_BEFORE_PLUGIN");
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Reports one timed draw per iteration; the first draw lets the driver finish the program.
template <typename Draw> void TimeDraws(benchmark::State& state, Draw draw) {
    float time = 2.0f;
    if (draw(time) < 0.0) {
        state.SkipWithError("nothing drawn");
        return;
    }
    for (auto _ : state) {
        const double milliseconds = draw(time += 1.0f / 30.0f);
        state.SetIterationTime(milliseconds / 1000.0);
    }
}

void BareLook(benchmark::State& state, int width, int height) {
    kfhost::GLContext context;
    kfbench::BareLookPass pass;
    if (context.ok() && pass.Create())
        TimeDraws(state, [&](float time) { return pass.Draw(width, height, time); });
    else
        state.SkipWithError("no GL context or bare look program");
    pass.Release();
}

// The look as it was before the main builds: finish read the input a second time.
const kfbench::TextEdit kSecondInputRead{"finishOver(s4,", "finish("};

void MainPass(benchmark::State& state, int width, int height, const Settings& settings, bool before) {
    kfhost::GLContext context;
    kfbench::MainPassRig rig;
    const kf::PinSet build = before ? kf::PinSet{} : kfbench::MainPassRig::BuildFor(settings);
    const std::vector<kfbench::TextEdit> edits =
        before ? std::vector<kfbench::TextEdit>{kSecondInputRead} : std::vector<kfbench::TextEdit>{};
    if (context.ok() && rig.Create(build, width, height, edits))
        TimeDraws(state, [&](float time) { return rig.Draw(settings, time); });
    else
        state.SkipWithError("no GL context or main program");
    rig.Release();
}

// What each remaining part of the default 1920x1080 main pass costs: the same build with that part
// left out (or, for the second input read, put back). Only the time of these programs means anything.
struct Part {
    const char* name;
    kf::PinSet extraPins;
    std::vector<kfbench::TextEdit> edits;
};

const Part kParts[] = {
    {"none left out", {}, {}},
    {"second input read put back", {}, {kSecondInputRead}},
    {"inertia low-pass (nine taps)", {{"Inertia", 0.0f}}, {}},
    {"big-output inertia read", {}, {{"if (fxInertiaPre > 0.5)", "if (false)"}}},
    {"motion field read", {}, {{"motionAt(uv).r", "0.7"}}},
    {"setup input read", {}, {{"vec4 s4 = srcPM(uv);", "vec4 s4 = vec4(0.6, 0.4, 0.3, 1.0);"}}},
    {"derivatives", {}, {{"fwidth(phi)", "0.01"}}},
    {"output guards",
     {},
     {{"fragColor = safePM(vec4(colour * coverage, coverage));",
       "fragColor = vec4(colour * coverage, coverage);"},
      {"if (mixedInput && !fxIsFinite(fragColor))", "if (false)"}}},
    {"wrapper guard put back",
     {},
     {{"if (mixedInput && !fxIsFinite(fragColor))", "if (!fxIsFinite(fragColor))"}}},
};

void MainPassPart(benchmark::State& state, const Part& part) {
    kfhost::GLContext context;
    kfbench::MainPassRig rig;
    kf::PinSet build = kfbench::MainPassRig::BuildFor({});
    build.insert(build.end(), part.extraPins.begin(), part.extraPins.end());
    if (context.ok() && rig.Create(build, 1920, 1080, part.edits))
        TimeDraws(state, [&](float time) { return rig.Draw({}, time); });
    else
        state.SkipWithError("no GL context or main program");
    rig.Release();
}

// A noise picture that drifts a few pixels a frame, so the motion field shows strands.
std::vector<uint8_t> Drifting(uint32_t width, uint32_t height, uint32_t shift) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                rgba[(static_cast<size_t>(y) * width + x) * 4 + c] =
                    c == 3 ? 255 : static_cast<uint8_t>(((x + shift) / 16 * 37 + y / 16 * 91 + c * 53) % 251);
    return rgba;
}

void WholeFrame(benchmark::State& state, const char* plugin, int width, int height,
                const Settings& settings) {
    kfhost::GLContext context;
    kfhost::PluginLibrary library(plugin);
    kfhost::HostInstance instance(library);
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    if (!context.ok() || !library.ok() || !instance.instantiate(w, h)) {
        state.SkipWithError("the plug-in does not instantiate");
        return;
    }
    for (const auto& [name, value] : settings)
        instance.setParameter(name, value);
    const kfhost::Texture inputs[] = {kfhost::createTextureRGBA8(w, h, Drifting(w, h, 0).data()),
                                      kfhost::createTextureRGBA8(w, h, Drifting(w, h, 8).data())};
    const kfhost::Framebuffer output = kfhost::createFramebuffer(w, h);
    double hostTime = 2.0;
    size_t frame = 0;
    const auto draw = [&](float) {
        instance.setTime(hostTime += 1.0 / 30.0);
        const auto start = std::chrono::steady_clock::now();
        const bool drawn = instance.processFrame(inputs[frame++ % 2].asInput(), output.fbo);
        glFinish();
        return drawn ? Milliseconds(start) : -1.0;
    };
    draw(0.0f); // the first frame makes the targets and lets the driver finish the programs
    TimeDraws(state, draw);
    instance.deinstantiate();
}

// The first instance compiles every program; the second finds them in the shared cache.
void Instantiation(benchmark::State& state, const char* plugin) {
    kfhost::GLContext context;
    kfhost::PluginLibrary library(plugin);
    if (!context.ok() || !library.ok()) {
        state.SkipWithError("no GL context or library");
        return;
    }
    for (auto _ : state) {
        kfhost::HostInstance first(library), second(library);
        auto start = std::chrono::steady_clock::now();
        const bool made = first.instantiate(1920, 1080);
        const double firstMs = Milliseconds(start);
        start = std::chrono::steady_clock::now();
        const bool madeToo = second.instantiate(1920, 1080);
        state.counters["second_ms"] = Milliseconds(start);
        state.SetIterationTime(firstMs / 1000.0);
        if (!made || !madeToo)
            state.SkipWithError("the plug-in does not instantiate");
        second.deinstantiate();
        first.deinstantiate();
    }
}

void Register() {
    const auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
    };
    for (const auto& [width, height] : kSizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        configure(benchmark::RegisterBenchmark(("BareLook/" + size).c_str(), BareLook, width, height));
        for (size_t s = 0; s < std::size(kSettings); ++s) {
            const std::string tail = size + "/" + kSettingNames[s];
            configure(benchmark::RegisterBenchmark(("MainPass/before/" + tail).c_str(), MainPass, width,
                                                   height, kSettings[s], true));
            configure(benchmark::RegisterBenchmark(("MainPass/after/" + tail).c_str(), MainPass, width,
                                                   height, kSettings[s], false));
            if (BeforePlugin())
                configure(benchmark::RegisterBenchmark(("WholeFrame/before/" + tail).c_str(), WholeFrame,
                                                       BeforePlugin(), width, height, kSettings[s]));
            configure(benchmark::RegisterBenchmark(("WholeFrame/after/" + tail).c_str(), WholeFrame,
                                                   KF_PLUGIN_PATH, width, height, kSettings[s]));
        }
    }
    for (const Part& part : kParts)
        configure(benchmark::RegisterBenchmark((std::string("MainPassPart/1920x1080/") + part.name).c_str(),
                                               MainPassPart, part));
    if (BeforePlugin())
        benchmark::RegisterBenchmark("Instantiation/before", Instantiation, BeforePlugin())
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("Instantiation/after", Instantiation, KF_PLUGIN_PATH)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

} // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
