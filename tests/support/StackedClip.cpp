#include "StackedClip.h"

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>

#include <algorithm>
#include <cstdlib>

namespace kftest {

StackedFrames RenderStackedClip(const kfhost::PluginLibrary& library, const StackedClip& clip,
                                std::string& error) {
    if (!std::getenv("FX_DEMO_CLOCK")) {
        error = "FX_DEMO_CLOCK is not set";
        return {};
    }
    kfhost::Texture input = kfhost::createTextureRGBA8(clip.width, clip.height, nullptr);
    kfhost::Framebuffer target = kfhost::createFramebuffer(clip.width, clip.height);
    kfhost::HostInstance instance(library);
    if (!instance.instantiate(clip.width, clip.height)) {
        error = "instantiation failed";
        return {};
    }
    for (const auto& [name, value] : clip.settings)
        if (!instance.setParameter(name, value)) {
            error = std::string("cannot set ") + name;
            return {};
        }
    // Later frames go below earlier ones in the picture, so they come first in GL row order.
    StackedFrames stacked{clip.width, clip.height * uint32_t(clip.kept.size()), {}};
    for (int frame = 0; frame < clip.frames; ++frame) {
        kfhost::updateTextureRGBA8(input, clip.picture(frame).data());
        instance.setTime(clip.firstHostTime + frame * clip.frameSeconds);
        if (!instance.processFrame(input.asInput(), target.fbo)) {
            error = "frame " + std::to_string(frame) + " failed";
            return {};
        }
        if (std::find(clip.kept.begin(), clip.kept.end(), frame) != clip.kept.end()) {
            const std::vector<uint8_t> pixels = kfhost::readPixelsRGBA8(target);
            stacked.rgba.insert(stacked.rgba.begin(), pixels.begin(), pixels.end());
        }
    }
    return stacked;
}

} // namespace kftest
