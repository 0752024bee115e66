// A short clip drawn through the plug-in on the current context with some of its frames kept, stacked
// into one picture, so a whole clip compares with one recorded file.
#pragma once

#include "Records.h"

#include <kfhost/PluginLibrary.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kftest {

struct StackedClip {
    uint32_t width = 0, height = 0;
    int frames = 0;
    std::vector<int> kept; // frame numbers, in increasing order
    double firstHostTime = 0.0;
    double frameSeconds = 1.0 / 30.0;
    std::vector<std::pair<const char*, float>> settings;    // parameters set before the first frame
    std::function<std::vector<uint8_t>(int frame)> picture; // premultiplied RGBA input, GL row order
};

struct StackedFrames {
    uint32_t width = 0;
    uint32_t height = 0;       // all kept frames, the earliest at the top of the picture
    std::vector<uint8_t> rgba; // GL row order, bottom row first
    std::vector<uint8_t> before; // the frames just before the kept ones, stacked the same way
};

// On failure the frames are empty and error says which step failed. FX_DEMO_CLOCK must be set, so the
// look's clock follows host time.
StackedFrames RenderStackedClip(const kfhost::PluginLibrary& library, const StackedClip& clip,
                                std::string& error);

// Draws the clip and holds its stacked frames against the record `name` (or records them), and holds
// every kept frame to the check that needs no record: strands near the figure's motion, none elsewhere.
void CheckStackedClip(const kfhost::PluginLibrary& library, const StackedClip& clip, const RecordFolder& records,
                      const std::string& name, int outliers);

} // namespace kftest
