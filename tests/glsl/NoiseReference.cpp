#include "NoiseReference.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kftest {
namespace {

using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

float Mod289(float x) {
    return x - std::floor(x * (1.0f / 289.0f)) * 289.0f;
}
float Permute(float x) {
    return Mod289((x * 34.0f + 1.0f) * x);
}
float Dot(const V3& a, const V3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

V3 Minus(const V3& a, const V3& b, float plus) {
    return {a[0] - b[0] + plus, a[1] - b[1] + plus, a[2] - b[2] + plus};
}

// Gradient of one simplex corner from its permuted index: a point of a 7 x 7 grid mapped onto an
// octahedron, then scaled by the Taylor inverse square root of its squared length.
V3 Gradient(float p) {
    const float n = 0.142857142857f;
    const float nsx = n * 2.0f;
    const float nsy = n * 0.5f - 1.0f;
    const float j = p - 49.0f * std::floor(p * n * n);
    const float xi = std::floor(j * n);
    const float yi = std::floor(j - 7.0f * xi);
    float x = xi * nsx + nsy;
    float y = yi * nsx + nsy;
    const float h = 1.0f - std::fabs(x) - std::fabs(y);
    if (h <= 0.0f) { // folded-over octant: mirror into the lower half of the octahedron
        x -= std::floor(x) * 2.0f + 1.0f;
        y -= std::floor(y) * 2.0f + 1.0f;
    }
    const V3 g{x, y, h};
    const float scale = 1.79284291400159f - 0.85373472095314f * Dot(g, g);
    return {g[0] * scale, g[1] * scale, g[2] * scale};
}

} // namespace

float SimplexNoise(float x, float y, float z) {
    const V3 v{x, y, z};
    const float skew = Dot(v, {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f});
    V3 i{std::floor(x + skew), std::floor(y + skew), std::floor(z + skew)};
    const float unskew = Dot(i, {1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f});
    const V3 x0{v[0] - i[0] + unskew, v[1] - i[1] + unskew, v[2] - i[2] + unskew};

    // Which of the six tetrahedra of the skewed cube holds the point: order of x0's components.
    V3 i1, i2;
    for (int k = 0; k < 3; ++k) {
        const float g = x0[(k + 1) % 3] <= x0[k] ? 1.0f : 0.0f;     // step(x0.yzx, x0)
        const float gLast = x0[k] <= x0[(k + 2) % 3] ? 1.0f : 0.0f; // the same step for component k + 2
        i1[k] = std::min(g, 1.0f - gLast);
        i2[k] = std::max(g, 1.0f - gLast);
    }
    const V3 corners[4] = {x0, Minus(x0, i1, 1.0f / 6.0f), Minus(x0, i2, 1.0f / 3.0f),
                           Minus(x0, {0, 0, 0}, -0.5f)};

    for (float& c : i)
        c = Mod289(c);
    const V3 offsets[4] = {{0, 0, 0}, i1, i2, {1, 1, 1}};
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c) {
        const float p =
            Permute(Permute(Permute(i[2] + offsets[c][2]) + i[1] + offsets[c][1]) + i[0] + offsets[c][0]);
        const float m = std::max(0.6f - Dot(corners[c], corners[c]), 0.0f);
        sum += m * m * m * m * Dot(Gradient(p), corners[c]);
    }
    return 42.0f * sum;
}

} // namespace kftest
