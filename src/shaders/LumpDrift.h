// The drift of the studio tube's lumps, as the frame driver sends it to the studio GLSL (fxLumps).
#pragma once

#include "gl/Program.h"

namespace kf {

constexpr int kLumpOctaves = 5;

// From this clock time on the drift is sent split per octave. Before it the GLSL forms the drift
// from `time`, as it always has, so every picture of that time stays as it was: the demo clock's
// time never reaches it.
constexpr double kLumpSplitSeconds = 4096.0;

struct LumpDrift {
    bool split;
    // Per octave of the lump noise: the drift's fraction (x, y), then its whole lattice cells (x, y)
    // reduced modulo the noise lattice's period. Zero until split.
    float octaves[kLumpOctaves][4];
};

LumpDrift LumpDriftAt(double seconds);

// Sets fxLumpDriftSplit and fxLumpDrift on `program`, which is current.
void SendLumpDrift(const gl::Program& program, double seconds);

} // namespace kf
