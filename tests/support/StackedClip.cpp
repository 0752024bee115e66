/*
 * Plays a synthetic clip through a plug-in instance frame by frame, reads each output back, and
 * gathers the kept frames and their predecessors into two stacks of equal layout. The first stack
 * is compared with a recorded picture. Both are then cut apart again and set against the clip's
 * own input, to see whether the output changed only around recent motion. Rendering must finish
 * first, since an empty stack is how it reports failure.
 */
#include "StackedClip.h"
#include "StrandCheck.h"

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kftest {
namespace {

// The frames before a kept one that say where the figure has lately moved, and how far from that motion
// strands may reach.
constexpr int kRecentFrames = 8;
// At 12, pixels up to 12 from motion count as near and those beyond 24 as still; 13 to 24 count as
// neither.
constexpr int kStrandReach = 12;

// Kept frame k of a stack; the last kept frame lies first in GL row order.
std::vector<uint8_t> KeptFrame(const StackedClip& clip, const std::vector<uint8_t>& stack, size_t k) {
    const size_t frameBytes = size_t(clip.width) * clip.height * 4;
    // With three kept frames, k = 0 starts two frames in and k = 2 at the beginning.
    const auto first = stack.begin() + std::ptrdiff_t((clip.kept.size() - 1 - k) * frameBytes);
    return {first, first + std::ptrdiff_t(frameBytes)};
}

void ExpectStrandsNearMotion(const StackedClip& clip, const StackedFrames& frames, const std::string& name) {
    for (size_t k = 0; k < clip.kept.size(); ++k) {
        const int frame = clip.kept[k];
        std::vector<std::vector<uint8_t>> recent;
        // Frame 20 gathers inputs 12 to 20, while frame 3 gathers only 0 to 3. The frame itself
        // comes last, which MovedPixels takes as its reference.
        for (int earlier = std::max(0, frame - kRecentFrames); earlier <= frame; ++earlier)
            recent.push_back(clip.picture(earlier));
        const std::vector<uint8_t> now = KeptFrame(clip, frames.rgba, k), before = KeptFrame(clip, frames.before, k);
        const std::vector<uint8_t>& inputBefore = recent[recent.size() - 2];
        ExpectStrandsOnlyNearMotion(MeasureStrands({before, now}, {inputBefore, recent.back()}, MovedPixels(recent),
                                                   clip.width, clip.height, kStrandReach),
                                    name + " frame " + std::to_string(frame));
    }
}

} // namespace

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
    StackedFrames stacked{clip.width, clip.height * uint32_t(clip.kept.size()), {}, {}};
    std::vector<uint8_t> previous;
    for (int frame = 0; frame < clip.frames; ++frame) {
        // The temporary picture lives until this call returns.
        kfhost::updateTextureRGBA8(input, clip.picture(frame).data());
        // Computed from the frame number, so rounding does not build up over the clip.
        instance.setTime(clip.firstHostTime + frame * clip.frameSeconds);
        if (!instance.processFrame(input.asInput(), target.fbo)) {
            error = "frame " + std::to_string(frame) + " failed";
            return {};
        }
        // Read back even when the frame is not kept, because the next one may be and needs it as
        // its predecessor.
        std::vector<uint8_t> pixels = kfhost::readPixelsRGBA8(target);
        if (std::find(clip.kept.begin(), clip.kept.end(), frame) != clip.kept.end()) {
            // Inserting at the front puts a later frame before the earlier ones, the order
            // KeptFrame undoes.
            stacked.rgba.insert(stacked.rgba.begin(), pixels.begin(), pixels.end());
            stacked.before.insert(stacked.before.begin(), previous.begin(), previous.end());
        }
        previous = std::move(pixels);
    }
    return stacked;
}

void CheckStackedClip(const kfhost::PluginLibrary& library, const StackedClip& clip, const RecordFolder& records,
                      const std::string& name, int outliers) {
    std::string error;
    const StackedFrames frames = RenderStackedClip(library, clip, error);
    ASSERT_FALSE(frames.rgba.empty()) << error;
    ASSERT_EQ(frames.height, clip.height * clip.kept.size()) << "kept frames never drawn";
    // The result is not acted on, so the strand check below also runs after a mismatch and in
    // record mode.
    records.Check(name, frames.width, frames.height, frames.rgba, outliers);
    ExpectStrandsNearMotion(clip, frames, name);
}

} // namespace kftest
