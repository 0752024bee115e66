// The lattice of the library's vnoise with a cell offset, seen from the CPU side that works the
// offset out.
#pragma once

#include <cmath>

namespace kf {

// The lattice repeats every 65536 cells: the GLSL takes its points modulo this.
constexpr double kNoiseLatticePeriod = 65536.0;

// A whole number of cells, however large, as the offset to send: reduced into -32768 .. 32768,
// which a float holds exactly. Exact, as remainder does not round.
inline float LatticeCells(double cells) {
    return static_cast<float>(std::remainder(cells, kNoiseLatticePeriod));
}

} // namespace kf
