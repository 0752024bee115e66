// A short clip rendered through the plug-in the same way on every platform: a bright square crossing a
// gradient, drawn with the demo clock at fixed host times, so two builds can be compared frame for frame.
#pragma once

#include <kfhost/PluginLibrary.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kftest {

struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // GL row order, bottom row first
};

// Renders every frame of the clip through plugMain on the current context and returns the last one.
// On failure the frame is empty and error says which step failed. FX_DEMO_CLOCK must be set.
Frame RenderMovingFixture(const kfhost::PluginLibrary& library, std::string& error);

// The frame file the Linux build hands to the Windows tests: width and height (32-bit little endian),
// then the RGBA bytes.
bool WriteFrame(const std::string& path, const Frame& frame);
bool ReadFrame(const std::string& path, Frame& frame);

} // namespace kftest
