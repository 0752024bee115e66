// What the output's video stream keeps of the input's: colour tags, pixel shape, rotation and clock.
#pragma once

#include <cstdint>
#include <vector>

namespace filaro {

struct VideoTags {
    // FFmpeg's AVColorPrimaries, AVColorTransferCharacteristic, AVColorSpace and AVColorRange values;
    // 2, 2, 2 and 0 mean unspecified.
    int colorPrimaries = 2;
    int colorTransfer = 2;
    int colorSpace = 2;
    int colorRange = 0;
    // The shape of the input's pixels (64:45 for PAL shown as 16:9).
    int sampleAspectNum = 1;
    int sampleAspectDen = 1;
    // The input's display matrix (nine 32-bit numbers) when players are to rotate or flip the picture.
    std::vector<uint8_t> displayMatrix;
    // FFmpeg's AVFieldOrder of interlaced pictures that keep their fields; 0: unknown, as for progressive.
    int fieldOrder = 0;
    // The input's clock, when the output frames keep its time stamps; 0/0 for a constant rate.
    int timeBaseNum = 0;
    int timeBaseDen = 0;
};

} // namespace filaro
