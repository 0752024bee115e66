// The look's animation time, t = clock seconds × Speed, in the form the look's GLSL receives it.
// As one float t stops being smooth after some hours (at Speed 4, after ten hours its steps are
// wider than a pixel of the dash noise), so it is reduced here, in double precision, to less than
// one period of the look's motion, and the dash noise is told how far its lattice moved.
#pragma once

namespace kf {

// The smallest t after which the strands' simplex noise repeats. The noise repeats every 867 along
// z (867 moves its skewed lattice by (289, 289, 1156), and its permutation repeats every 289), and
// the look moves along z by 0.25 t and 0.4 t: 17340 × 0.25 = 5 × 867, 17340 × 0.4 = 8 × 867.
constexpr double kLookPeriod = 17340.0;

// The dash noise moves by (1.5, 0.5) × t: a period of t moves it by these whole lattice cells,
// which the look adds back to the lattice it hashes.
constexpr double kDashCellsPerPeriod[2] = {1.5 * kLookPeriod, 0.5 * kLookPeriod};

struct LookTime {
    float time;         // t reduced into (-kLookPeriod, kLookPeriod); exactly t while |t| is below it
    float dashCells[2]; // the dash lattice cells the reduction took away, with their sign, reduced
                        // modulo the noise lattice's period (see NoiseLattice.h)
};

LookTime ReduceLookTime(double seconds, float speed);

} // namespace kf
