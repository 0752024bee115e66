// A short clip drawn through the plug-in on the current context with some of its frames kept, stacked
// into one picture, so a whole clip compares with one recorded file.
#pragma once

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
};

// On failure the frames are empty and error says which step failed. FX_DEMO_CLOCK must be set, so the
// look's clock follows host time.
StackedFrames RenderStackedClip(const kfhost::PluginLibrary& library, const StackedClip& clip,
                                std::string& error);

} // namespace kftest
