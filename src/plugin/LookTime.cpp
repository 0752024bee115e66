/*
 * Splits the scaled time into a remainder small enough for a float and the dash cells of the whole
 * periods removed.
 */
#include "plugin/LookTime.h"

#include "shaders/NoiseLattice.h"

#include <cmath>

namespace kf {

LookTime ReduceLookTime(double seconds, float speed) {
    const double t = seconds * static_cast<double>(speed);
    const double reduced = std::fmod(t, kLookPeriod); // exact: no rounding in fmod
    // Rounding removes the division's error: t = 40000 leaves 5320 and 2 periods, so -52020 and
    // -17340 cells go to LatticeCells.
    const double periods = std::round((t - reduced) / kLookPeriod);
    return {
        static_cast<float>(reduced),
        {LatticeCells(-periods * kDashCellsPerPeriod[0]), LatticeCells(-periods * kDashCellsPerPeriod[1])}};
}

} // namespace kf
