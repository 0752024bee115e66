// The step that moves, bounces, ages and gives birth to the pieces, one fragment per piece.
#pragma once

#include "debris/DebrisFrame.h"
#include "debris/DebrisState.h"
#include "gl/ScreenQuad.h"
#include "pipeline/PassProgram.h"

namespace kf {

class DebrisSimulation {
public:
    DebrisSimulation();
    PassProgram& Program() { return program_; }

    // Writes all four state textures of the next generation from the latest one; does not flip.
    void Run(DebrisState& state, const DebrisFrame& frame, const gl::ScreenQuad& quad) const;
    // One of Run's draws: the state texture `stage` of the next generation.
    void DrawStage(DebrisState& state, const DebrisFrame& frame, int stage, const gl::ScreenQuad& quad) const;

private:
    PassProgram program_;
};

} // namespace kf
