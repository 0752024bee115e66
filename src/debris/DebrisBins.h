// Which pieces each tile of the output can see, worked out on the GPU before the render pass so a
// pixel visits only the pieces near it instead of all 96.
#pragma once

#include "debris/DebrisFrame.h"
#include "debris/DebrisState.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "pipeline/PassProgram.h"

#include <string>

namespace kf {

constexpr int kDebrisTileSize = 16; // pixels on a side

// The text both debris programs that place pieces on the screen start with.
std::string DebrisReachText(const char* program);

class DebrisBins {
public:
    DebrisBins();
    PassProgram& Program() { return program_; }

    // One texel per tile of an output of this size; remade only when the tile grid changes.
    bool Fit(int outputWidth, int outputHeight);
    // Bins the latest generation; leaves the viewport set to the bin texture.
    void Run(const DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const;
    void Release();

    const gl::RenderTarget& Target() const { return target_; }
    int OutputWidth() const { return outputWidth_; }
    int OutputHeight() const { return outputHeight_; }

private:
    PassProgram program_;
    gl::RenderTarget target_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
};

} // namespace kf
