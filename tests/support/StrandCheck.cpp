#include "StrandCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kftest {

int LargestGap(const uint8_t* a, const uint8_t* b) {
    int gap = 0;
    for (int c = 0; c < 4; ++c)
        gap = std::max(gap, std::abs(int(a[c]) - int(b[c])));
    return gap;
}

namespace {

// Distance in pixels (the larger of the two axes) to the nearest moved pixel, capped at `cap`.
std::vector<int> DistanceToMotion(const std::vector<uint8_t>& moved, int width, int height, int cap) {
    std::vector<int> distance(moved.size(), cap);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!moved[size_t(y) * width + x])
                continue;
            for (int dy = -cap + 1; dy < cap; ++dy)
                for (int dx = -cap + 1; dx < cap; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    int& d = distance[size_t(ny) * width + nx];
                    d = std::min(d, std::max(std::abs(dx), std::abs(dy)));
                }
        }
    return distance;
}

// How much more the output changed than the input did, on the largest channel.
int StrandChange(FramePair output, FramePair input, size_t pixel) {
    int change = 0;
    for (size_t c = pixel * 4; c < pixel * 4 + 4; ++c)
        change = std::max(change, std::abs((int(output.now[c]) - int(output.before[c])) -
                                           (int(input.now[c]) - int(input.before[c]))));
    return change;
}

} // namespace

std::vector<uint8_t> MovedPixels(const std::vector<std::vector<uint8_t>>& recentFrames) {
    const std::vector<uint8_t>& last = recentFrames.back();
    std::vector<uint8_t> moved(last.size() / 4, 0);
    for (const std::vector<uint8_t>& frame : recentFrames)
        for (size_t pixel = 0; pixel < moved.size(); ++pixel)
            moved[pixel] |= LargestGap(&frame[pixel * 4], &last[pixel * 4]) > kClipNoise ? 1 : 0;
    return moved;
}

std::string StrandReport::Describe() const {
    return "near motion " + std::to_string(nearMotion) + "/255, still " + std::to_string(still) + "/255";
}

StrandReport MeasureStrands(FramePair output, FramePair input, const std::vector<uint8_t>& moved, uint32_t width,
                            uint32_t height, int reach) {
    const std::vector<int> distance = DistanceToMotion(moved, int(width), int(height), 2 * reach + 1);
    double nearSum = 0.0, stillSum = 0.0;
    size_t nearCount = 0, stillCount = 0;
    for (size_t pixel = 0; pixel < moved.size(); ++pixel) {
        const int gap = StrandChange(output, input, pixel);
        if (distance[pixel] <= reach) {
            nearSum += gap;
            ++nearCount;
        } else if (distance[pixel] > 2 * reach) {
            stillSum += gap;
            ++stillCount;
        }
    }
    StrandReport report;
    report.nearMotion = nearCount ? nearSum / double(nearCount) : 0.0;
    report.still = stillCount ? stillSum / double(stillCount) : 0.0;
    return report;
}

std::vector<uint8_t> Resized(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint32_t toWidth,
                             uint32_t toHeight) {
    std::vector<uint8_t> resized(size_t(toWidth) * toHeight * 4);
    for (uint32_t y = 0; y < toHeight; ++y)
        for (uint32_t x = 0; x < toWidth; ++x) {
            const size_t from = (size_t(y * height / toHeight) * width + x * width / toWidth) * 4;
            std::copy_n(&rgba[from], 4, &resized[(size_t(y) * toWidth + x) * 4]);
        }
    return resized;
}

void ExpectStrandsOnlyNearMotion(const StrandReport& report, const std::string& name) {
    // A clip that has nearly stopped still leaves its strands drifting a fraction of a step a frame on
    // average; a build that draws none leaves the output changing exactly as the input does.
    constexpr double kLeastStrandChange = 0.2;
    // Where nothing moved the output changes no more than a quarter as much as near the motion.
    constexpr double kStillShare = 0.25;
    std::printf("%s: %s\n", name.c_str(), report.Describe().c_str());
    EXPECT_GT(report.nearMotion, kLeastStrandChange) << name << ": no strands near the motion, "
                                                     << report.Describe();
    EXPECT_LT(report.still, kStillShare * report.nearMotion) << name << ": strands where nothing moved, "
                                                             << report.Describe();
}

} // namespace kftest
