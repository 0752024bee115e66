// PNG files for tests and the renderer (stb_image / stb_image_write).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfhost {

// Writes width*height RGBA8 pixels. flipY: the rows are bottom-up (read back from GL) and are written
// top-down. Returns false on failure.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba, bool flipY);
inline bool writePng(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& rgba, bool flipY) {
    return rgba.size() >= size_t(width) * height * 4 && writePng(path, width, height, rgba.data(), flipY);
}

// Reads any PNG as RGBA8. flipY: return rows bottom-up (GL order). False (and error set) on failure.
bool readPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba,
             bool flipY, std::string* error = nullptr);

// Vertical flip in place of a width*height*4 byte picture.
void flipRowsRGBA8(uint8_t* rgba, uint32_t width, uint32_t height);

} // namespace kfhost
