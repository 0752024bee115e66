// Field textures as their stored 16-bit floats, kept as PNG files: the high bytes of the four
// channels in the upper half of the picture, the low bytes in the lower half, so the smooth high
// bytes compress well. Such records are kept in a folder of their own (kFieldRecords), so the tools that
// handle records know them from pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kftest {

constexpr const char* kFieldRecords = "fields";

struct FieldDump {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> halves; // RGBA, GL row order
};

// The colour attachment of `framebuffer` as stored, without conversion.
FieldDump ReadField(uint32_t framebuffer, uint32_t width, uint32_t height);
bool WriteFieldPng(const std::string& path, const FieldDump& field);
bool ReadFieldPng(const std::string& path, FieldDump& field, std::string& error);

float HalfToFloat(uint16_t half);

// The fields are stored as 16-bit floats. A float rounding that turns out differently flips the
// last bit of some stored values, and the physics feeds its own field back, so a late frame may
// differ by a few steps of the storage at the scale of the channel; anything more is a change.
constexpr double kStorageSteps = 8.0;

struct FieldDifference {
    int valuesBeyond = 0;      // channel values beyond rounding: relative 1e-4 or kStorageSteps steps
    int texelsDiffering = 0;   // in any way, for the record
    double largestSteps = 0.0; // the largest difference, in steps of the storage at the channel's scale
    std::string firstBeyond;   // "x,y channel c: reference r, now n"
};
FieldDifference CompareFields(const FieldDump& reference, const FieldDump& now);

} // namespace kftest
