#include "DebrisClip.h"

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace kftest {
namespace {

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 90;
constexpr int kFrames = 60;
constexpr int kKeepEvery = 10;
constexpr double kFirstHostTime = 1.0;
constexpr double kFrameSeconds = 1.0 / 30.0;

// An opaque striped figure, 30 x 50 pixels, swinging left and right over a half-covered background.
std::vector<uint8_t> Picture(int frame) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    const int left = 65 + int(std::lround(45.0 * std::sin(frame * 0.21)));
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            const bool inside = int(x) >= left && int(x) < left + 30 && y >= 20 && y < 70;
            p[0] = inside ? 230 : 30;
            p[1] = inside ? uint8_t(120 + (y / 5 % 2) * 100) : 40;
            p[2] = inside ? 60 : 70;
            p[3] = inside ? 255 : 110;
        }
    return rgba;
}

} // namespace

std::vector<DebrisMaterialOption> AllDebrisMaterials() {
    return {{"Fragment", 2}, {"Solid", 3}, {"LeafPaper", 4}, {"Water", 5},     {"Viscous", 6},
            {"GasFire", 7},  {"Light", 8}, {"Sparks", 9},    {"SandDust", 10}, {"Digital", 11}};
}

DebrisClipFrames RenderDebrisClip(const kfhost::PluginLibrary& library, const DebrisMaterialOption& material,
                                  std::string& error) {
    if (!std::getenv("FX_DEMO_CLOCK")) {
        error = "FX_DEMO_CLOCK is not set";
        return {};
    }
    kfhost::Texture input = kfhost::createTextureRGBA8(kWidth, kHeight, nullptr);
    kfhost::Framebuffer target = kfhost::createFramebuffer(kWidth, kHeight);
    kfhost::HostInstance instance(library);
    if (!instance.instantiate(kWidth, kHeight)) {
        error = "instantiation failed";
        return {};
    }
    const std::pair<const char*, float> settings[] = {
        {"Scope", 1.0f}, // "Person": the mask follows the figure's alpha
        {"Debris", 1.0f},
        {"Material", material.option},
    };
    for (const auto& [name, value] : settings)
        if (!instance.setParameter(name, value)) {
            error = std::string("cannot set ") + name;
            return {};
        }
    // Later frames go below earlier ones in the picture, so they come first in GL row order.
    DebrisClipFrames stacked{kWidth, kHeight * uint32_t(kFrames / kKeepEvery), {}};
    for (int frame = 0; frame < kFrames; ++frame) {
        kfhost::updateTextureRGBA8(input, Picture(frame).data());
        instance.setTime(kFirstHostTime + frame * kFrameSeconds);
        if (!instance.processFrame(input.asInput(), target.fbo)) {
            error = "frame " + std::to_string(frame) + " failed";
            return {};
        }
        if (frame % kKeepEvery == kKeepEvery - 1) {
            const std::vector<uint8_t> pixels = kfhost::readPixelsRGBA8(target);
            stacked.rgba.insert(stacked.rgba.begin(), pixels.begin(), pixels.end());
        }
    }
    return stacked;
}

} // namespace kftest
