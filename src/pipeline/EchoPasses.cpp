/*
 * Keeps a ring of past input pictures: Capture copies the current input into one slot each time
 * the interval has passed, and Texture and Age read the slots back through the same index mapping.
 * writeIndex_ links the two sides by naming the slot to overwrite next. A reset fills every slot
 * in use with the current picture.
 */
#include "pipeline/EchoPasses.h"

#include "glsl/EchoCopy.glsl.h"
#include "pipeline/PassDraw.h"
#include "pipeline/PassRules.h"

#include <algorithm>

namespace kf {
namespace {

// After a pause this long the buffers show a scene that is gone: they all restart from now.
constexpr double kStaleAfter = 1.5;

} // namespace

EchoPasses::EchoPasses(const EffectConfig& config) : config_(config), copy_(glsl::EchoCopy) {}
void EchoPasses::Capture(const FrameState& frame, double now, float interval, const gl::ScreenQuad& quad) {
    const Size size = ScaledToBudget(frame.hostViewport[2], frame.hostViewport[3], config_.echoScale);
    bool reset = EnsureSlots(size);
    // lastCapture_ is -1 before the first capture and after Release. A clock that runs backwards
    // also restarts the ring, as the stored times would lie in the future.
    reset = reset || lastCapture_ < 0.0 || now < lastCapture_ || now - lastCapture_ > kStaleAfter;
    // A reset skips the interval test. With an interval of 0.1 and a capture at 2.00, a frame at
    // 2.05 draws nothing and one at 2.12 does.
    if (size_.width <= 0 || !(reset || now - lastCapture_ >= interval))
        return;
    if (reset) {
        for (int slot = 0; slot < config_.echoCount; ++slot)
            DrawInto(slot, frame, now, quad);
        writeIndex_ = 0;
    } else {
        DrawInto(writeIndex_, frame, now, quad);
        // With echoCount 4 the index runs 0, 1, 2, 3, 0. The modulo needs a count above 0, which
        // the pipeline checks before calling Capture.
        writeIndex_ = (writeIndex_ + 1) % config_.echoCount;
    }
    lastCapture_ = now;
    frame.RestoreHostViewport();
}

// True when the slots were (re)made, which restarts every buffer from the current picture.
bool EchoPasses::EnsureSlots(Size size) {
    if (size.width == size_.width && size.height == size_.height && slots_[0].Exists())
        return false;
    for (gl::RenderTarget& slot : slots_)
        gl::ReleaseTarget(slot);
    size_ = size;
    for (int slot = 0; slot < config_.echoCount; ++slot) {
        if (!gl::CreateTarget(slots_[slot], size.width, size.height, GL_RGBA8)) {
            // A zero size keeps Ready() false and fails the comparison above on the next call, so
            // creation is tried again.
            size_ = {0, 0};
            break;
        }
    }
    return true;
}

void EchoPasses::DrawInto(int slot, const FrameState& frame, double now, const gl::ScreenQuad& quad) {
    const gl::Program& program = copy_.Program();
    PassDraw draw(slots_[slot], program, frame.hostFramebuffer);
    gl::ScopedTexture input(0, frame.input);
    program.SetInt("inputTexture", 0);
    program.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
    quad.Draw();
    captureTime_[slot] = now;
}

GLuint EchoPasses::Texture(int samplerIndex) const {
    return slots_[SlotOf(samplerIndex)].texture;
}

float EchoPasses::Age(int samplerIndex, double now) const {
    return static_cast<float>(std::max(0.0, now - captureTime_[SlotOf(samplerIndex)]));
}

int EchoPasses::SlotOf(int samplerIndex) const {
    return EchoSlot(writeIndex_, samplerIndex, config_.echoCount);
}

void EchoPasses::Release() {
    copy_.Release();
    for (gl::RenderTarget& slot : slots_)
        gl::ReleaseTarget(slot);
    size_ = {0, 0};
    writeIndex_ = 0;
    lastCapture_ = -1.0;
}

} // namespace kf
