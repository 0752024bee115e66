#include "shaders/LumpDrift.h"

#include "shaders/NoiseLattice.h"

#include <cmath>
#include <string>

namespace kf {
namespace {

// The lumps move down through the first octave's lattice at this many cells a second; each later
// octave sees the move turned by 0.5 radians and scaled by 2.03, as the noise turns its samples.
constexpr double kCellsPerSecond = 0.1;
constexpr double kOctaveTurn = 0.5, kOctaveScale = 2.03;

void SplitIntoOctave(double x, double y, float octave[4]) {
    const double cellsX = std::floor(x), cellsY = std::floor(y);
    octave[0] = static_cast<float>(x - cellsX);
    octave[1] = static_cast<float>(y - cellsY);
    octave[2] = LatticeCells(cellsX);
    octave[3] = LatticeCells(cellsY);
}

} // namespace

LumpDrift LumpDriftAt(double seconds) {
    LumpDrift drift{};
    drift.split = std::abs(seconds) >= kLumpSplitSeconds;
    if (!drift.split)
        return drift;
    const double c = std::cos(kOctaveTurn), s = std::sin(kOctaveTurn);
    double x = 0.0, y = kCellsPerSecond * seconds;
    for (float* octave : drift.octaves) {
        SplitIntoOctave(x, y, octave);
        const double turnedX = c * x - s * y, turnedY = s * x + c * y;
        x = kOctaveScale * turnedX;
        y = kOctaveScale * turnedY;
    }
    return drift;
}

// The names are made once: a frame allocates nothing.
void SendLumpDrift(const gl::Program& program, double seconds) {
    static const std::string kSplit = "fxLumpDriftSplit";
    static const std::string kOctaves[kLumpOctaves] = {"fxLumpDrift[0]", "fxLumpDrift[1]", "fxLumpDrift[2]",
                                                       "fxLumpDrift[3]", "fxLumpDrift[4]"};
    const LumpDrift drift = LumpDriftAt(seconds);
    program.Set(kSplit, drift.split ? 1.0f : 0.0f);
    for (int octave = 0; octave < kLumpOctaves; ++octave) {
        const float* o = drift.octaves[octave];
        program.Set(kOctaves[octave], o[0], o[1], o[2], o[3]);
    }
}

} // namespace kf
