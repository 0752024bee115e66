// The plug-in, loaded as a VJ host loads it, and the instances a render drives: the main one, whose frames
// make the video and the stills, and one for each value of a sweep.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frames/Pipeline.h"
#include "kfhost/GLHelpers.h"
#include "kfhost/HostInstance.h"
#include "kfhost/PluginLibrary.h"
#include "plan/ParameterExpressions.h"
#include "plan/RenderPlan.h"

namespace filaro {

// Loads the library at --plugin, else $KERV_FILARO_PLUGIN, else beside the program, else the build tree's;
// the plug-in's log lines go to standard error with `verbose`. Exit code 5 when it is no FFGL plug-in.
// Answers the path it loaded.
std::string loadPlugin(kfhost::PluginLibrary& lib, const std::string& given, bool verbose);

// Before the plug-in is loaded: its clock follows host time, so renders repeat frame for frame.
void useRenderClock();

// One plug-in instance with its own host framebuffer.
struct Job {
    std::unique_ptr<kfhost::HostInstance> instance;
    kfhost::Framebuffer fb;
    std::string label;
    bool active = true;
};

class RenderJobs {
public:
    // Instantiates at the plan's size with its settings; exit code 1 when the plug-in refuses.
    RenderJobs(const kfhost::PluginLibrary& lib, const std::string& pluginPath, const RenderPlan& plan);

    // Every instance still in use draws the input at host time `seconds`; false when one fails.
    bool drawFrame(const kfhost::Texture& input, double seconds, const BeatGrid& beats);
    // Sets the animated parameters to their values at the frame on every instance still in use; "" or
    // what the plug-in refused.
    std::string animate(ParameterAnimation& animation, const Frame& f);
    // Sets a parameter of every instance still in use, but for the sweep's own on the sweep's instances;
    // false when one refuses.
    bool setParameter(uint32_t index, float value);
    // The main instance; only when the plan has one.
    Job& main() { return *jobs_.front(); }
    Job& sweepJob(size_t i) { return *jobs_[firstSweepJob_ + i]; }
    void deinstantiate();

private:
    void add(const std::string& label, std::optional<std::pair<uint32_t, float>> extra);

    const kfhost::PluginLibrary& lib_;
    const std::string pluginPath_;
    const RenderPlan& plan_;
    std::vector<std::unique_ptr<Job>> jobs_;
    size_t firstSweepJob_ = 0;
};

} // namespace filaro
