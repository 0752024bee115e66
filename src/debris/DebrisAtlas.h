// Cuts each newborn piece's picture out of the effect's output into its tile of the atlas.
#pragma once

#include "debris/DebrisFrame.h"
#include "debris/DebrisState.h"
#include "gl/ScreenQuad.h"
#include "pipeline/PassProgram.h"

namespace kf {

class DebrisAtlas {
public:
    DebrisAtlas();
    PassProgram& Program() { return program_; }

    // Reads the state just written (the next generation) and the latest atlas; does not flip.
    void Run(DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const;

private:
    PassProgram program_;
};

} // namespace kf
