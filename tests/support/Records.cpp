#include "Records.h"

#include <kfhost/Png.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kftest {

bool Recording() {
    return std::getenv("KF_RECORD_REFERENCES") != nullptr;
}

namespace {

// The largest channel difference of the pixel that starts at `pixel`.
int Gap(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t pixel) {
    int gap = 0;
    for (size_t c = 0; c < 4; ++c)
        gap = std::max(gap, std::abs(int(a[pixel + c]) - int(b[pixel + c])));
    return gap;
}

} // namespace

PictureDifference ComparePictures(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    PictureDifference difference;
    for (size_t pixel = 0; pixel + 3 < std::min(a.size(), b.size()); pixel += 4) {
        const int gap = Gap(a, b, pixel);
        difference.differing += gap > 0 ? 1 : 0;
        difference.beyond += gap > 1 ? 1 : 0;
        difference.largest = std::max(difference.largest, gap);
    }
    return difference;
}

namespace {

// The records are drawn on Mesa's llvmpipe, where the same arithmetic gives the same bits. Another
// implementation (Mesa's zink over lavapipe) compiles the same GLSL anew and rounds on its own: where the
// noise field sits on a strand's iso-level, one side of the rounding draws the strand pixel and the other
// its neighbour. Such pixels differ a lot, but they are few and the picture as a whole does not move:
// measured on zink, a mean of 0.21 steps per channel and 0.44 % of pixels more than 16 steps apart. There
// the bounds are twice that; a picture drawn with another debris material is 3 steps apart on average,
// with 6 % of its pixels beyond 16.
constexpr double kMeanStepsAllowed = 0.5;
constexpr int kFarSteps = 16;
constexpr double kFarPixelsAllowed = 0.01;

bool OnRecordingDriver() {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer && std::string(renderer).rfind("llvmpipe", 0) == 0;
}

// Empty when the picture stands close enough to its record on this context's implementation.
std::string Disagreement(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& kept, int outliers) {
    const PictureDifference difference = ComparePictures(rgba, kept);
    std::printf("%d pixels differ, %d by more than 1/255, largest %d/255\n", difference.differing,
                difference.beyond, difference.largest);
    if (OnRecordingDriver())
        return difference.beyond <= outliers ? ""
                                             : std::to_string(difference.beyond) +
                                                   " pixels more than one step from the record, largest " +
                                                   std::to_string(difference.largest) + "/255";
    double steps = 0.0;
    int far = 0;
    for (size_t i = 0; i < rgba.size(); ++i)
        steps += std::abs(int(rgba[i]) - int(kept[i]));
    for (size_t pixel = 0; pixel + 3 < rgba.size(); pixel += 4)
        far += Gap(rgba, kept, pixel) > kFarSteps ? 1 : 0;
    const double mean = steps / double(rgba.size()), farShare = double(far) / double(rgba.size() / 4);
    return mean <= kMeanStepsAllowed && farShare <= kFarPixelsAllowed
               ? ""
               : "on a driver the record was not drawn on, a mean of " + std::to_string(mean) +
                     " steps from the record and " + std::to_string(100.0 * farShare) +
                     " % of pixels more than " + std::to_string(kFarSteps) + " steps";
}

} // namespace

RecordFolder::RecordFolder(std::string kept, std::string fresh)
    : kept_(std::move(kept)), fresh_(std::move(fresh)) {}

std::string RecordFolder::FreshPath(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::create_directories(fresh_, ignored);
    return fresh_ + "/" + name;
}

bool RecordFolder::Check(const std::string& name, uint32_t width, uint32_t height,
                         const std::vector<uint8_t>& rgba, int outliers) const {
    if (Recording()) {
        const bool written = kfhost::writePng(FreshPath(name), width, height, rgba, true);
        EXPECT_TRUE(written) << FreshPath(name);
        return written;
    }
    uint32_t keptWidth = 0, keptHeight = 0;
    std::vector<uint8_t> kept;
    std::string error;
    if (!kfhost::readPng(KeptPath(name), keptWidth, keptHeight, kept, true, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    if (keptWidth != width || keptHeight != height) {
        ADD_FAILURE() << name << ": recorded at " << keptWidth << "x" << keptHeight << ", drawn at " << width
                      << "x" << height;
        return false;
    }
    std::printf("%s: ", name.c_str());
    const std::string disagreement = Disagreement(rgba, kept, outliers);
    if (disagreement.empty())
        return true;
    kfhost::writePng(FreshPath(name), width, height, rgba, true);
    ADD_FAILURE() << name << ": " << disagreement << "; this run's picture is " << FreshPath(name);
    return false;
}

} // namespace kftest
