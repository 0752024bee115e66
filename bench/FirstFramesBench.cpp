// What a VJ waits for when adding the effect or switching a feature mid-show: every host call timed
// on its own (instantiation, each frame with glFinish) over a moving clip. For each output size:
// instantiation and the first 60 frames of a fresh instance, then the first 30 frames after each
// switch (Studio 3D with Volume 3D; Scope "Person" with a debris material; another material; Render
// Scale 50%), each put beside an ordinary frame of the same settings (the median of its last ten).
// "before" is the instance made with every program (FX_WAIT_BUILDS, as the library made every
// instance before), "after" the library as hosts get it; both run in the same process, "after" first. Run it with Mesa's shader cache off for a machine that never
// ran the effect (MESA_SHADER_CACHE_DISABLE=true), and again with the cache warm.
#include "MovingSquare.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Settings = std::vector<std::pair<std::string, float>>;

struct Switch {
    const char* name;
    Settings settings;
};

const Switch kSwitches[] = {
    {"Studio 3D + Volume 3D", {{"Studio_3D", 0.8f}, {"Volume_3D", 0.7f}}},
    {"Scope Person + Sparks", {{"Scope", 1.0f}, {"Mask_Source", 1.0f}, {"Luma_Key", 0.5f}, {"Material", 9.0f}}},
    {"Material Water", {{"Material", 5.0f}}},
    {"Render Scale 50%", {{"Render_Scale", 3.0f}}},
};

constexpr int kFirstFrames = 60;
constexpr int kSwitchFrames = 30;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class TimedShow {
public:
    TimedShow(const kfhost::PluginLibrary& library, uint32_t width, uint32_t height)
        : instance_(library), clip_{width, height, 2.0},
          input_(kfhost::createTextureRGBA8(width, height, nullptr)),
          output_(kfhost::createFramebuffer(width, height)) {}

    double Instantiate() {
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        const bool made = instance_.instantiate(clip_.width, clip_.height);
        glFinish();
        return made ? Milliseconds(start) : -1.0;
    }

    // Each frame's time; negative for a frame that failed.
    std::vector<double> Frames(int count) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i, ++frame_) {
            const double seconds = frame_ / 30.0;
            kfhost::updateTextureRGBA8(input_, clip_.PictureAt(seconds).data());
            instance_.setTime(seconds);
            glFinish();
            const auto start = std::chrono::steady_clock::now();
            const bool drawn = instance_.processFrame(input_.asInput(), output_.fbo);
            glFinish();
            times.push_back(drawn ? Milliseconds(start) : -1.0);
        }
        return times;
    }

    void Set(const Settings& settings) {
        for (const auto& [name, value] : settings)
            instance_.setParameter(name, value);
    }

private:
    kfhost::HostInstance instance_;
    kfhard::SquarePath clip_;
    kfhost::Texture input_;
    kfhost::Framebuffer output_;
    int frame_ = 0;
};

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PrintRow(const char* size, const char* mode, const char* what, double worst, double ordinary, int worstAt) {
    std::printf("| %s | %s | %s | %.0f ms (frame %d) | %.0f ms | %.2f× |\n", size, mode, what, worst, worstAt,
                ordinary, worst / ordinary);
    std::fflush(stdout);
}

void Run(const kfhost::PluginLibrary& library, uint32_t width, uint32_t height, bool waitForBuilds) {
    waitForBuilds ? setenv("FX_WAIT_BUILDS", "1", 1) : unsetenv("FX_WAIT_BUILDS");
    const std::string size = std::to_string(width) + "×" + std::to_string(height);
    const char* mode = waitForBuilds ? "before" : "after";
    TimedShow show(library, width, height);
    const double instantiation = show.Instantiate();
    std::vector<double> first = show.Frames(kFirstFrames);
    const std::vector<double> steady = show.Frames(10);
    first.insert(first.begin(), instantiation); // call 0 is the instantiation
    const auto worst = std::max_element(first.begin(), first.end());
    const std::string adding = "adding the effect (instantiation " + std::to_string(int(instantiation)) + " ms)";
    PrintRow(size.c_str(), mode, adding.c_str(), *worst, Median(steady), int(worst - first.begin()));
    for (const Switch& change : kSwitches) {
        show.Set(change.settings);
        const std::vector<double> after = show.Frames(kSwitchFrames);
        const std::vector<double> tail(after.end() - 10, after.end());
        const auto worstAfter = std::max_element(after.begin(), after.end());
        PrintRow(size.c_str(), mode, change.name, *worstAfter, Median(tail), int(worstAfter - after.begin()) + 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    kfhost::GLContext context;
    if (!context.ok()) {
        std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
        return 1;
    }
    const char* path = argc > 1 ? argv[1] : KF_PLUGIN_PATH;
    kfhost::PluginLibrary library(path);
    if (!library.ok()) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }
    std::printf("Mesa shader cache %s\n\n", std::getenv("MESA_SHADER_CACHE_DISABLE") ? "off" : "on");
    std::printf("| output | library | what the VJ does | longest call | ordinary frame | ratio |\n");
    std::printf("| --- | --- | --- | --- | --- | --- |\n");
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{1280, 720}, {1920, 1080}})
        for (bool waitForBuilds : {false, true})
            Run(library, width, height, waitForBuilds);
    return 0;
}
