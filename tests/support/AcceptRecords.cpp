// Copies the records a record-mode run wrote (FRESH, laid out as the source tree) over the kept ones in
// the source tree, printing how far each moved from the one it replaces.
// Usage: kf_accept_records FRESH SOURCE
#include "FieldDump.h"
#include "Records.h"

#include <kfhost/Png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string PictureMoved(const fs::path& fresh, const fs::path& kept) {
    uint32_t freshWidth = 0, freshHeight = 0, keptWidth = 0, keptHeight = 0;
    std::vector<uint8_t> freshPixels, keptPixels;
    if (!kfhost::readPng(kept.string(), keptWidth, keptHeight, keptPixels, false))
        return "new";
    if (!kfhost::readPng(fresh.string(), freshWidth, freshHeight, freshPixels, false))
        return "unreadable";
    if (freshWidth != keptWidth || freshHeight != keptHeight)
        return "resized from " + std::to_string(keptWidth) + "x" + std::to_string(keptHeight);
    const kftest::PictureDifference moved = kftest::ComparePictures(freshPixels, keptPixels);
    return std::to_string(moved.differing) + " pixels moved, " + std::to_string(moved.beyond) +
           " by more than 1/255, largest " + std::to_string(moved.largest) + "/255";
}

// A field record holds 16-bit floats split into two planes of bytes: read as a picture, a value that moved
// by one step of its storage could show as 255 steps in its low byte.
std::string FieldMoved(const fs::path& fresh, const fs::path& kept) {
    kftest::FieldDump freshField, keptField;
    std::string error;
    if (!kftest::ReadFieldPng(kept.string(), keptField, error))
        return "new";
    if (!kftest::ReadFieldPng(fresh.string(), freshField, error))
        return "unreadable";
    if (freshField.width != keptField.width || freshField.height != keptField.height)
        return "resized from " + std::to_string(keptField.width) + "x" + std::to_string(keptField.height);
    const kftest::FieldDifference moved = kftest::CompareFields(keptField, freshField);
    char largest[32];
    std::snprintf(largest, sizeof largest, "%.2f", moved.largestSteps);
    return std::to_string(moved.texelsDiffering) + " texels moved, " + std::to_string(moved.valuesBeyond) +
           " values beyond rounding, largest " + largest + " steps of the storage";
}

std::string HowFarMoved(const fs::path& relative, const fs::path& fresh, const fs::path& kept) {
    return relative.parent_path().filename() == kftest::kFieldRecords ? FieldMoved(fresh, kept)
                                                                      : PictureMoved(fresh, kept);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FRESH SOURCE\n", argv[0]);
        return 2;
    }
    const fs::path freshRoot = argv[1], sourceRoot = argv[2];
    int copied = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(freshRoot)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".png")
            continue;
        const fs::path relative = fs::relative(entry.path(), freshRoot);
        const fs::path kept = sourceRoot / relative;
        std::printf("%s: %s\n", relative.string().c_str(), HowFarMoved(relative, entry.path(), kept).c_str());
        fs::create_directories(kept.parent_path());
        fs::copy_file(entry.path(), kept, fs::copy_options::overwrite_existing);
        ++copied;
    }
    std::printf("%d records copied\n", copied);
    return copied > 0 ? 0 : 1;
}
