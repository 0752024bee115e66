// The "hist" group: up to four past frames of the input, captured at a minimum interval.
#pragma once

#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "pipeline/EffectConfig.h"
#include "pipeline/FrameState.h"
#include "pipeline/PassProgram.h"

namespace kf {

class EchoPasses {
public:
    static constexpr int kSlots = 4;

    // The effect's constructor sets the echo settings after the pipeline exists: read them at use.
    explicit EchoPasses(const EffectConfig& config);
    PassProgram& CopyProgram() { return copy_; }

    void Capture(const FrameState& frame, double now, float interval, const gl::ScreenQuad& quad);
    bool Ready() const { return config_.echoCount > 0 && size_.width > 0; }
    // The texture shown as echoTex<samplerIndex>, newest first.
    GLuint Texture(int samplerIndex) const;
    // Seconds since the capture shown as echoTex<samplerIndex>.
    float Age(int samplerIndex, double now) const;
    void Release();

private:
    int SlotOf(int samplerIndex) const;
    bool EnsureSlots(Size size);
    void DrawInto(int slot, const FrameState& frame, double now, const gl::ScreenQuad& quad);

    const EffectConfig& config_;
    PassProgram copy_;
    gl::RenderTarget slots_[kSlots];
    double captureTime_[kSlots] = {0.0, 0.0, 0.0, 0.0};
    int writeIndex_ = 0;
    double lastCapture_ = -1.0;
    Size size_{0, 0};
};

} // namespace kf
