// Comparisons of values read back from GLSL, with the case named in the failure message.
#pragma once

#include "GlslRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace kftest {

inline std::string Show(const Vec4& v) {
    std::ostringstream text;
    text.precision(9);
    text << "(" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ")";
    return text.str();
}

// Every component within tolerance; NaN never matches.
inline ::testing::AssertionResult Near(const Vec4& got, const Vec4& want, float tolerance) {
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return ::testing::AssertionFailure()
                   << "got " << Show(got) << ", want " << Show(want) << " within " << tolerance;
    }
    return ::testing::AssertionSuccess();
}

inline bool IsFinite(const Vec4& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// Coverage in 0 to 1 and no colour channel below 0 or above the coverage.
inline bool IsPremultiplied(const Vec4& v) {
    return v[3] >= 0 && v[3] <= 1 && v[0] >= 0 && v[0] <= v[3] && v[1] >= 0 && v[1] <= v[3] && v[2] >= 0 &&
           v[2] <= v[3];
}

// Mean absolute difference over every channel of every pixel.
inline double MeanDifference(const std::vector<Vec4>& a, const std::vector<Vec4>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int c = 0; c < 4; ++c)
            sum += std::abs(a[i][c] - b[i][c]);
    return sum / (4.0 * std::max<size_t>(a.size(), 1));
}

} // namespace kftest
