/*
 * Renders a fixed eight-frame clip through the plug-in and moves the resulting picture between
 * builds as a small binary file. RenderMovingFixture feeds every frame in order to one instance
 * and reads back only the target's final content. WriteFrame and ReadFrame mirror each other, so
 * the header layout must change in both at once. Picture size, host times and input are constants
 * here, which leaves the plug-in and the driver as the things being compared.
 */
#include "MovingFixture.h"

#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kftest {
namespace {

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 90;
constexpr int kFrames = 8;
constexpr double kFirstHostTime = 2.0;
constexpr double kFrameSeconds = 1.0 / 30.0;
constexpr uint32_t kSquare = 24;
constexpr uint32_t kStepPixels = 6;

std::vector<uint8_t> InputPicture(int frame) {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    // Frame 0 starts at 20 and frame 7 at 62, so the square's right edge reaches 86 and never
    // leaves the picture.
    const uint32_t left = 20 + kStepPixels * uint32_t(frame);
    const uint32_t bottom = (kHeight - kSquare) / 2;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            const bool inSquare = x >= left && x < left + kSquare && y >= bottom && y < bottom + kSquare;
            // The gradients peak at 40 + 159 = 199 and 30 + 89 = 119, so neither wraps around in a
            // byte.
            p[0] = inSquare ? 250 : uint8_t(40 + x);
            p[1] = inSquare ? 230 : uint8_t(30 + y);
            p[2] = inSquare ? 60 : uint8_t(120);
            p[3] = 255;
        }
    }
    return rgba;
}

} // namespace

Frame RenderMovingFixture(const kfhost::PluginLibrary& library, std::string& error) {
    // Without the demo clock the effect's time is wall time and no two renders agree.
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
    for (int frame = 0; frame < kFrames; ++frame) {
        kfhost::updateTextureRGBA8(input, InputPicture(frame).data());
        // Computed from the frame number instead of summed up, so no rounding error builds up;
        // frame 7 lands at 2 + 7/30 seconds.
        instance.setTime(kFirstHostTime + frame * kFrameSeconds);
        if (!instance.processFrame(input.asInput(), target.fbo)) {
            error = "frame " + std::to_string(frame) + " failed";
            return {};
        }
    }
    return {kWidth, kHeight, kfhost::readPixelsRGBA8(target)};
}

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Shifting fixes the byte order whatever the machine's own is: 160 becomes A0 00 00 00.
void PutUInt32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetUInt32(const uint8_t* in) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would run into the sign bit.
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

} // namespace

bool WriteFrame(const std::string& path, const Frame& frame) {
    File file(std::fopen(path.c_str(), "wb"), std::fclose);
    uint8_t header[8];
    PutUInt32(header, frame.width);
    PutUInt32(header + 4, frame.height);
    // The null test comes first, so a failed open never reaches fwrite, and unique_ptr skips
    // fclose for a null pointer.
    return file && std::fwrite(header, 1, sizeof header, file.get()) == sizeof header &&
           std::fwrite(frame.rgba.data(), 1, frame.rgba.size(), file.get()) == frame.rgba.size();
}

bool ReadFrame(const std::string& path, Frame& frame) {
    File file(std::fopen(path.c_str(), "rb"), std::fclose);
    uint8_t header[8];
    if (!file || std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return false;
    // From here on the caller's frame is overwritten, even if the pixels then turn out to be cut
    // short. Use it only when the result is true.
    frame.width = GetUInt32(header);
    frame.height = GetUInt32(header + 4);
    frame.rgba.resize(size_t(frame.width) * frame.height * 4);
    return std::fread(frame.rgba.data(), 1, frame.rgba.size(), file.get()) == frame.rgba.size();
}

} // namespace kftest
