#include "Records.h"

#include <kfhost/Png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kftest {

bool Recording() {
    return std::getenv("KF_RECORD_REFERENCES") != nullptr;
}

PictureDifference ComparePictures(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    PictureDifference difference;
    for (size_t pixel = 0; pixel + 3 < std::min(a.size(), b.size()); pixel += 4) {
        int gap = 0;
        for (size_t c = 0; c < 4; ++c)
            gap = std::max(gap, std::abs(int(a[pixel + c]) - int(b[pixel + c])));
        difference.differing += gap > 0 ? 1 : 0;
        difference.beyond += gap > 1 ? 1 : 0;
        difference.largest = std::max(difference.largest, gap);
    }
    return difference;
}

RecordFolder::RecordFolder(std::string kept, std::string fresh) : kept_(std::move(kept)), fresh_(std::move(fresh)) {}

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
    const PictureDifference difference = ComparePictures(rgba, kept);
    std::printf("%s: %d pixels differ, %d by more than 1/255, largest %d/255\n", name.c_str(),
                difference.differing, difference.beyond, difference.largest);
    if (difference.beyond <= outliers)
        return true;
    kfhost::writePng(FreshPath(name), width, height, rgba, true);
    ADD_FAILURE() << name << ": " << difference.beyond << " pixels more than one step from the record, largest "
                  << difference.largest << "/255; this run's picture is " << FreshPath(name);
    return false;
}

} // namespace kftest
