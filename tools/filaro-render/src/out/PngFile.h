// PNG files written whole or not at all: the picture is encoded in memory, written under a hidden temporary
// name beside the target, checked to the last byte and the close, and only then given its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Image.h"

namespace filaro {

// The picture as the bytes of a PNG file; empty when the encoder fails.
std::vector<uint8_t> encodePng(const Image& img);
// "" when the file is written, else "cannot write 'path': reason"; nothing is left under either name then.
std::string writePngFile(const std::string& path, const Image& img);

} // namespace filaro
