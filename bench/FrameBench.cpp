// Cost of one whole Filaro frame through plugMain, as a host pays it: fields, main pass and upscale,
// or with the debris layer in place of the upscale, with glFinish so llvmpipe's work is inside the
// measured time.
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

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

} // namespace

BENCHMARK_MAIN();
