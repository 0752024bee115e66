// What a sane Filaro picture of the moving square looks like, read from a float framebuffer: finite,
// premultiplied, coloured strands beside the square and none in the rows the square never crosses.
#pragma once

#include "MovingSquare.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kfhard {

struct PictureReport {
    bool finite = true;             // no NaN or infinity in any channel
    bool premultiplied = true;      // 0 <= rgb <= alpha <= 1, within rounding
    double strandsNearSquare = 0.0; // mean colourfulness (max - min of rgb) around the square
    double strandsInStillRows = 0.0;

    std::string Describe() const {
        return std::string(finite ? "finite" : "NOT FINITE") + ", " +
               (premultiplied ? "premultiplied" : "NOT PREMULTIPLIED") + ", strands near square " +
               std::to_string(strandsNearSquare) + ", in still rows " + std::to_string(strandsInStillRows);
    }
};

// rgba: width * height * 4 floats, GL row order, of the frame shown at host time t.
inline PictureReport InspectPicture(const std::vector<float>& rgba, const SquarePath& path, double t) {
    PictureReport report;
    const int w = static_cast<int>(path.width), h = static_cast<int>(path.height);
    const int side = static_cast<int>(path.Side()), bottom = static_cast<int>(path.Bottom());
    const int left = static_cast<int>(path.LeftAt(t));
    double nearSum = 0.0, stillSum = 0.0;
    int nearCount = 0, stillCount = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3]))) {
                report.finite = false;
                continue;
            }
            const float eps = 1.0f / 256.0f;
            if (p[3] < -eps || p[3] > 1.0f + eps || std::min({p[0], p[1], p[2]}) < -eps ||
                std::max({p[0], p[1], p[2]}) > p[3] + eps)
                report.premultiplied = false;
            const double chroma = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            const bool band = y >= bottom && y < bottom + side;
            if (band && x >= left - side && x < left + 2 * side) {
                nearSum += chroma;
                ++nearCount;
            } else if (y < bottom - side / 2 || y >= bottom + side + side / 2) {
                stillSum += chroma;
                ++stillCount;
            }
        }
    report.strandsNearSquare = nearCount ? nearSum / nearCount : 0.0;
    report.strandsInStillRows = stillCount ? stillSum / stillCount : 0.0;
    return report;
}

} // namespace kfhard
