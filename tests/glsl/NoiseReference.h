// The 3-D simplex noise recomputed on the CPU from the published Ashima algorithm (its first form:
// falloff 0.6, scale 42, permutation (34x + 1)x mod 289), in single precision with the same
// constants, so lattice and gradient choices agree with the GPU exactly.
#pragma once

namespace kftest {

float SimplexNoise(float x, float y, float z);

} // namespace kftest
