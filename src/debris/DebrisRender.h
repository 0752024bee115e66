// Draws the pieces over and under the effect's output into the host's framebuffer: the last draw
// of a frame with debris, in place of the upscale.
#pragma once

#include "debris/DebrisBins.h"
#include "debris/DebrisFrame.h"
#include "debris/DebrisState.h"
#include "gl/ScreenQuad.h"
#include "pipeline/PassProgram.h"

#include <string>

namespace kf {

// The render program's full text.
const std::string& DebrisRenderText();

class DebrisRender {
public:
    // Any other text must keep the uniforms of DebrisRenderText(); it has to outlive the object.
    explicit DebrisRender(const std::string& fragmentText = DebrisRenderText());
    PassProgram& Program() { return program_; }

    // Draws into whatever framebuffer and viewport the caller has set (the output the bins were
    // fitted to), from the latest generation.
    void Run(const DebrisState& state, const DebrisFrame& frame, const DebrisBins& bins,
             const gl::ScreenQuad& quad) const;

private:
    PassProgram program_;
};

} // namespace kf
