// Cost of one whole Filaro frame through plugMain, as a host pays it: fields, main pass and upscale,
// with glFinish so llvmpipe's work is inside the measured time.
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Arguments: output width, height, and the "Render_Scale" option (1 "Full", 3 "50%").
void FilaroFrame(benchmark::State& state) {
    const auto width = static_cast<uint32_t>(state.range(0)), height = static_cast<uint32_t>(state.range(1));
    kfhost::GLContext context;
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    kfhost::HostInstance instance(library);
    if (!context.ok() || !library.ok() || !instance.instantiate(width, height)) {
        state.SkipWithError("the plug-in does not instantiate");
        return;
    }
    instance.setParameter("Render_Scale", static_cast<float>(state.range(2)));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 37) % 251);
    kfhost::Texture input = kfhost::createTextureRGBA8(width, height, pixels.data());
    kfhost::Framebuffer output = kfhost::createFramebuffer(width, height);
    double hostTime = 0.0;
    for (auto _ : state) {
        instance.setTime(hostTime += 1.0 / 30.0);
        if (!instance.processFrame(input.asInput(), output.fbo)) {
            state.SkipWithError("frame failed");
            break;
        }
        glFinish();
    }
    instance.deinstantiate();
}

BENCHMARK(FilaroFrame)
    ->Args({640, 360, 1})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
