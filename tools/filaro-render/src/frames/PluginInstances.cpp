#include "frames/PluginInstances.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/Failure.h"
#include "common/Paths.h"

namespace filaro {
namespace {

// --plugin, then $KERV_FILARO_PLUGIN, then where the plug-in stands relative to the program: beside it, in an
// installed prefix (bin/ and lib/), or in the build tree (tools/filaro-render/ and src/). Only places found
// from the program itself, so a moved build or an unpacked package never reaches back to where it was built.
std::string findPlugin(const std::string& given) {
    // The loader looks for a name without a slash on the library path only; a file of that name here is
    // meant.
    if (!given.empty())
        return given.find('/') == std::string::npos && fileExists(given) ? "./" + given : given;
    if (const char* env = std::getenv("KERV_FILARO_PLUGIN"); env && *env)
        return env;
    const std::string dir = exeDir();
    for (const std::string& c :
         {dir + "/libKervFilaro.so", dir + "/../lib/libKervFilaro.so", dir + "/../../src/libKervFilaro.so"}) {
        if (fileExists(c))
            return c;
    }
    return dir + "/libKervFilaro.so";
}

bool gVerbose = false;
extern "C" void pluginLog(const char* line) {
    if (gVerbose && line)
        std::fprintf(stderr, "plug-in: %s\n", line);
}

// GL's names of the host framebuffers' formats: 8 and 16 bits a value, normalised.
constexpr uint32_t kRGBA8 = 0x8058, kRGBA16 = 0x805B;

std::string sizeText(const Size& size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

void useRenderClock() {
    setenv("FX_DEMO_CLOCK", "1", 1);
    setenv("FX_RENDER_CLOCK", "1", 1); // and runs on past the 4096 s at which the demo clock wraps
    setenv("FX_WAIT_BUILDS", "1", 1);  // instances are made with every program: frame 1 is the full effect
}

std::string loadPlugin(kfhost::PluginLibrary& lib, const std::string& given, bool verbose) {
    gVerbose = verbose;
    const std::string plugin = findPlugin(given);
    if (!lib.load(plugin))
        fail(kExitPlugin, lib.error());
    lib.setLogCallback(pluginLog);
    if (!lib.info())
        fail(kExitPlugin, "'" + plugin + "' answers no FFGL information record");
    return plugin;
}

RenderJobs::RenderJobs(const kfhost::PluginLibrary& lib, const std::string& pluginPath,
                       const RenderPlan& plan)
    : lib_(lib), pluginPath_(pluginPath), plan_(plan) {
    if (plan.mainJob())
        add("main", std::nullopt);
    firstSweepJob_ = jobs_.size();
    if (plan.sweep)
        for (size_t i = 0; i < plan.sweep->values.size(); ++i)
            add(plan.sweep->labels[i], std::make_pair(plan.sweep->index, plan.sweep->values[i]));
}

void RenderJobs::add(const std::string& label, std::optional<std::pair<uint32_t, float>> extra) {
    const Size& size = plan_.size;
    auto job = std::make_unique<Job>();
    job->label = label;
    job->fb = kfhost::createFramebuffer(size.width, size.height, plan_.frameBits > 8 ? kRGBA16 : kRGBA8);
    if (!job->fb.valid())
        fail(kExitRender, "cannot create a " + sizeText(size) + " host framebuffer");
    job->instance = std::make_unique<kfhost::HostInstance>(lib_);
    if (!job->instance->instantiate(size.width, size.height))
        fail(kExitRender, "the plug-in '" + pluginPath_ + "' failed to instantiate at " + sizeText(size) +
                              " (plugMain code 18 answered failure)" +
                              (plan_.verbose ? "" : "; run with -v to see its log"));
    job->instance->setHostInfo("filaro-render", FILARO_RENDER_VERSION);
    for (const auto& s : plan_.settings)
        if (!job->instance->setParameter(s.index, s.value))
            fail(kExitRender,
                 "the plug-in refused " + s.name + "=" + (s.label.empty() ? formatValue(s.value) : s.label));
    if (extra && !job->instance->setParameter(extra->first, extra->second))
        fail(kExitRender, "the plug-in refused " + label);
    jobs_.push_back(std::move(job));
}

bool RenderJobs::drawFrame(const kfhost::Texture& input, double seconds, const BeatGrid& beats) {
    const double phase = beats.barPhase(seconds);
    for (auto& job : jobs_) {
        if (!job->active)
            continue;
        kfhost::clearFramebuffer(job->fb, 0, 0, 0, 0);
        job->instance->setTime(seconds);
        job->instance->setBeatInfo(beats.bpm, static_cast<float>(phase));
        if (!job->instance->processFrame(input.asInput(), job->fb.fbo))
            return false;
    }
    return true;
}

std::string RenderJobs::animate(ParameterAnimation& animation, const Frame& f) {
    if (animation.empty())
        return "";
    const SoundLevels& sound = f.sound;
    const FrameVariables values{f.seconds,
                                double(f.index),
                                plan_.lengthSeconds(),
                                plan_.beats.barPhase(f.seconds),
                                sound.rms,
                                sound.bass,
                                sound.mid,
                                sound.high,
                                sound.beat};
    for (const auto& [index, value] : animation.valuesAt(values))
        if (!setParameter(index, value))
            return "frame " + std::to_string(f.index) + ": the plug-in refused parameter " +
                   std::to_string(index) + " = " + formatValue(value);
    return "";
}

bool RenderJobs::setParameter(uint32_t index, float value) {
    for (size_t i = 0; i < jobs_.size(); ++i) {
        const bool swept = i >= firstSweepJob_ && plan_.sweep->index == index;
        if (jobs_[i]->active && !swept && !jobs_[i]->instance->setParameter(index, value))
            return false;
    }
    return true;
}

void RenderJobs::deinstantiate() {
    for (auto& job : jobs_)
        job->instance->deinstantiate();
}

} // namespace filaro
