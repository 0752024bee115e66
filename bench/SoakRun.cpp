// A day of host time at a small size: renders the moving square frame by frame with a host's uneven
// steps (jitter, a dropped frame now and then, a time sent twice), checks the picture once every
// simulated hour (or as often as asked) and says at the end whether it is still sane and whether the live GL
// objects went back to their count before the instance. Not a test: it runs for an hour or more.
#include "MovingSquare.h"
#include "PictureCheck.h"

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>
#include <kfhost/Png.h>
#include <kfhost/ResidentMemory.h>

#include <CLI/CLI.hpp>
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

struct Settings {
    double hours = 24.0;
    double startHours = 0.0; // where the host's clock starts: a host up for a day sends day-sized times
    double fps = 60.0;
    double checkSeconds = 3600.0;
    uint32_t width = 64;
    uint32_t height = 36;
    double wallMinutes = 0.0; // 0: no limit
    std::string png;
};

// The host's clock: nominal steps with a few percent of jitter, every 977th frame dropped (a double
// step) and every 3601st frame sent with the previous time again.
class HostClock {
public:
    HostClock(double fps, double startSeconds) : step_(1.0 / fps), now_(startSeconds) {}
    double Next() {
        ++frame_;
        seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
        const double jitter = (static_cast<double>(seed_ >> 11) / 9007199254740992.0 - 0.5) * 0.1;
        if (frame_ % 3601 != 0)
            now_ += step_ * (1.0 + jitter) * (frame_ % 977 == 0 ? 2.0 : 1.0);
        return now_;
    }

private:
    double step_;
    double now_;
    uint64_t frame_ = 0;
    uint64_t seed_ = 1;
};

std::vector<uint8_t> ToBytes(const std::vector<float>& rgba) {
    std::vector<uint8_t> bytes(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(rgba[i], 0.0f), 1.0f) * 255.0f));
    return bytes;
}

double ResidentMiB() {
    return static_cast<double>(kfhost::residentMemoryBytes().value_or(0)) / (1024.0 * 1024.0);
}

// Renders the day; false when a frame fails or the last picture is not sane.
bool RenderDay(const Settings& settings, kfhost::HostInstance& instance) {
    const kfhard::SquarePath path{settings.width, settings.height};
    kfhost::Texture input = kfhost::createTextureRGBA8(settings.width, settings.height, nullptr);
    kfhost::Framebuffer output = kfhost::createFramebuffer(settings.width, settings.height, GL_RGBA32F);
    HostClock clock(settings.fps, settings.startHours * 3600.0);
    const auto start = std::chrono::steady_clock::now();
    // Pictures are checked a quarter period after each check time, when the square moves fastest.
    const double checkOffset = path.periodSeconds / 4.0;
    double nextCheck = settings.startHours * 3600.0 + checkOffset;
    double firstNear = -1.0;
    kfhard::PictureReport report;
    std::vector<float> picture;
    uint64_t frames = 0;
    // The last check falls at the end itself, whatever the spacing of the others.
    const double end = settings.hours * 3600.0 + checkOffset;
    for (double t = clock.Next();; t = clock.Next()) {
        kfhost::updateTextureRGBA8(input, path.PictureAt(t).data());
        instance.setTime(t);
        instance.setBeatInfo(120.0f, static_cast<float>(std::fmod(t / 2.0, 1.0)));
        if (!instance.processFrame(input.asInput(), output.fbo)) {
            std::printf("frame %llu at host time %.3f s failed\n", static_cast<unsigned long long>(frames),
                        t);
            return false;
        }
        ++frames;
        if (t < nextCheck)
            continue;
        picture = kfhost::readPixelsRGBA32F(output);
        report = kfhard::InspectPicture(picture, path, t);
        if (firstNear < 0.0)
            firstNear = report.strandsNearSquare;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("host time %9.1f s  frames %9llu  wall %7.0f s  resident %6.1f MiB  %s\n  GL: %s\n", t,
                    static_cast<unsigned long long>(frames), wall, ResidentMiB(), report.Describe().c_str(),
                    kfhost::takeGLObjectCensus().describe().c_str());
        std::fflush(stdout);
        if (t >= end)
            break;
        nextCheck = std::min(nextCheck + settings.checkSeconds, end);
        if (settings.wallMinutes > 0.0 && wall > settings.wallMinutes * 60.0) {
            std::printf("wall-clock budget spent: stopped at host time %.1f s of %.1f s\n", t,
                        settings.hours * 3600.0);
            break;
        }
    }
    if (!settings.png.empty())
        kfhost::writePng(settings.png, settings.width, settings.height, ToBytes(picture), true);
    const bool strandsFollow = report.strandsNearSquare > 2.0 * report.strandsInStillRows &&
                               report.strandsNearSquare >= 0.5 * firstNear;
    const bool sane = report.finite && report.premultiplied && strandsFollow;
    std::printf("%s after %llu frames: %s\n", sane ? "SANE" : "NOT SANE",
                static_cast<unsigned long long>(frames), report.Describe().c_str());
    return sane;
}

int Run(const Settings& settings) {
    kfhost::GLContext context;
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    kfhost::HostInstance instance(library);
    const kfhost::GLObjectCensus before =
        context.ok() ? kfhost::takeGLObjectCensus() : kfhost::GLObjectCensus{};
    if (!context.ok() || !library.ok() || !instance.instantiate(settings.width, settings.height)) {
        std::fprintf(stderr, "the plug-in does not instantiate: %s %s\n", context.error().c_str(),
                     library.error().c_str());
        return 2;
    }
    const bool sane = RenderDay(settings, instance);
    const bool released = instance.deinstantiate();
    const kfhost::GLObjectCensus after = kfhost::takeGLObjectCensus();
    const bool everyObjectBack = released && after == before;
    std::printf("GL objects before the instance: %s\nafter its release: %s (%s)\n", before.describe().c_str(),
                after.describe().c_str(), everyObjectBack ? "all given back" : "NOT ALL GIVEN BACK");
    return sane && everyObjectBack ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    CLI::App app{"Renders the moving square for a day of host time and checks the picture stays sane."};
    app.add_option("--hours", settings.hours, "host time of the last frame, in hours")->check(CLI::PositiveNumber);
    app.add_option("--start-hours", settings.startHours, "host time of the first frame, in hours")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--fps", settings.fps, "the host's frame rate")->check(CLI::PositiveNumber);
    app.add_option("--check-every", settings.checkSeconds, "host seconds between picture checks")
        ->check(CLI::PositiveNumber);
    app.add_option("--width", settings.width, "output width")->check(CLI::Range(16u, 4096u));
    app.add_option("--height", settings.height, "output height")->check(CLI::Range(16u, 4096u));
    app.add_option(
           "--wall-minutes", settings.wallMinutes,
           "stops after the first picture check past this much wall-clock time (a shared machine's budget)")
        ->check(CLI::PositiveNumber);
    app.add_option("--png", settings.png, "writes the last picture checked here");
    CLI11_PARSE(app, argc, argv);
    if (settings.startHours >= settings.hours) {
        std::fprintf(stderr, "--start-hours must come before --hours\n");
        return 2;
    }
    return Run(settings);
}
