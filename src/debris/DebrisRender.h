// Draws the pieces over and under the effect's output into the host's framebuffer: the last draw
// of a frame with debris, in place of the upscale.
#pragma once

#include "debris/DebrisFrame.h"
#include "debris/DebrisState.h"
#include "gl/ScreenQuad.h"
#include "pipeline/PassProgram.h"

namespace kf {

class DebrisRender {
public:
    DebrisRender();
    PassProgram& Program() { return program_; }

    // Draws into whatever framebuffer and viewport the caller has set, from the latest generation.
    void Run(const DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const;

private:
    PassProgram program_;
};

} // namespace kf
