// What the debris layer adds to a whole Filaro frame through plugMain: for each output size, the
// plain frame (Material "None") and the debris frame of each material group over a moving keyed
// figure, timed in one run so the ratios compare like with like. glFinish ends every frame, so
// llvmpipe's work is inside the time. Besides the wall time, the process's processor time (all of
// llvmpipe's threads) is given: on a shared machine it moves far less with the other load.
//
// Usage: debris_bench [frames [plug-in library [largest output height]]]  (default 8 timed frames
// after 12 unmeasured ones, which let the first pieces be born and spread; default library: the one
// built beside this program; default: every size up to 3840 x 2160)
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Steady frames are timed: every program is made with the instance, none in a frame.
const bool kWaitBuilds = setenv("FX_WAIT_BUILDS", "1", 1) == 0;

constexpr int kWarmUpFrames = 12;

struct Size {
    uint32_t width, height;
};

struct Material {
    const char* group;
    float option; // the "Material" option index; 0 is "None"
};

// A keyed figure: an opaque upright ellipse in warm colours over a half-covered cool background,
// its centre swinging across the middle of the picture with the frame number.
std::vector<uint8_t> FigureFrame(Size size, int frame) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 4);
    const float centreX = size.width * (0.5f + 0.25f * std::sin(frame * 0.35f));
    const float rx = size.width * 0.12f, ry = size.height * 0.35f;
    for (uint32_t row = 0; row < size.height; ++row)
        for (uint32_t col = 0; col < size.width; ++col) {
            const float dx = (col - centreX) / rx, dy = (row - size.height * 0.5f) / ry;
            const bool inside = dx * dx + dy * dy <= 1.0f;
            uint8_t* p = &pixels[(static_cast<size_t>(row) * size.width + col) * 4];
            p[0] = inside ? static_cast<uint8_t>(160 + (row * 7 + col * 3) % 90) : 30;
            p[1] = inside ? static_cast<uint8_t>(90 + (col * 5) % 70) : 50;
            p[2] = inside ? 60 : 70;
            p[3] = inside ? 255 : 128;
        }
    return pixels;
}

struct Cost {
    double wallMs = -1.0, cpuMs = -1.0; // per frame; negative when a frame failed
};

Cost TimeFrames(const kfhost::PluginLibrary& library, Size size, float material, int frames) {
    kfhost::HostInstance instance(library);
    if (!instance.instantiate(size.width, size.height))
        return {};
    instance.setParameter("Scope", 1.0f);
    instance.setParameter("Debris", 1.0f);
    instance.setParameter("Material", material);
    kfhost::Texture input = kfhost::createTextureRGBA8(size.width, size.height, nullptr);
    kfhost::Framebuffer output = kfhost::createFramebuffer(size.width, size.height);
    Cost total{0.0, 0.0};
    for (int frame = 0; frame < kWarmUpFrames + frames; ++frame) {
        const std::vector<uint8_t> picture = FigureFrame(size, frame);
        kfhost::updateTextureRGBA8(input, picture.data());
        instance.setTime(frame / 30.0);
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t startCpu = std::clock();
        const bool drawn = instance.processFrame(input.asInput(), output.fbo);
        glFinish();
        if (!drawn)
            return {};
        if (frame < kWarmUpFrames)
            continue;
        total.wallMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total.cpuMs += 1000.0 * static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC;
    }
    return {total.wallMs / frames, total.cpuMs / frames};
}

void PrintRow(Size size, const char* group, Cost cost, Cost plain) {
    std::printf("%4ux%-5u %-8s %10.1f %7.2f %10.1f %7.2f\n", size.width, size.height, group, cost.wallMs,
                cost.wallMs / plain.wallMs, cost.cpuMs, cost.cpuMs / plain.cpuMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const char* path = argc > 2 ? argv[2] : KF_PLUGIN_PATH;
    const uint32_t largestHeight = argc > 3 ? static_cast<uint32_t>(std::max(1, std::atoi(argv[3]))) : 2160;
    kfhost::GLContext context;
    kfhost::PluginLibrary library(path);
    if (!context.ok() || !library.ok()) {
        std::fprintf(stderr, "%s%s\n", context.error().c_str(), library.error().c_str());
        return 1;
    }
    const Size sizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
    const Material materials[] = {{"sparks", 9}, {"lights", 8}, {"solids", 3}};
    std::printf("%-10s %-8s %10s %7s %10s %7s\n", "size", "material", "wall ms", "x plain", "cpu ms",
                "x plain");
    for (const Size& size : sizes) {
        if (size.height > largestHeight)
            break;
        const Cost plain = TimeFrames(library, size, 0.0f, frames);
        PrintRow(size, "none", plain, plain);
        for (const Material& material : materials)
            PrintRow(size, material.group, TimeFrames(library, size, material.option, frames), plain);
    }
    return 0;
}
