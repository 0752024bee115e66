/*
 * Reads and writes PNG pictures through stb as tightly packed RGBA, four bytes per pixel, with an
 * optional vertical flip. Both directions share flipRowsRGBA8, which reorders rows in place;
 * writing flips a copy, and reading flips the caller's own buffer.
 */
#include "kfhost/Png.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstring>

namespace kfhost {

void flipRowsRGBA8(uint8_t* rgba, uint32_t width, uint32_t height) {
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside inwards and stops halfway. With height 5, rows 0 and 4 and then
    // 1 and 3 change places, and row 2 stays.
    for (uint32_t y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba + size_t(y) * row;
        uint8_t* b = rgba + size_t(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
}

bool writePng(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba, bool flipY) {
    if (!rgba || width == 0 || height == 0)
        return false;
    const int stride = int(width) * 4;
    // stbi_flip_vertically_on_write is process-wide state; flip a copy instead.
    if (!flipY)
        return stbi_write_png(path.c_str(), int(width), int(height), 4, rgba, stride) != 0;
    // Casting width first makes the whole product size_t, so a large picture does not overflow 32
    // bits.
    std::vector<uint8_t> copy(rgba, rgba + size_t(width) * height * 4);
    flipRowsRGBA8(copy.data(), width, height);
    return stbi_write_png(path.c_str(), int(width), int(height), 4, copy.data(), stride) != 0;
}

bool readPng(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba,
             bool flipY, std::string* error) {
    int w = 0, h = 0, n = 0;
    // The final 4 asks stb for four channels whatever the file holds; n receives the file's own
    // count.
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        if (error)
            *error = std::string("cannot read '") + path + "': " + stbi_failure_reason();
        return false;
    }
    // The outputs are written only after a successful decode, so a failure leaves the caller's
    // values as they were.
    width = uint32_t(w);
    height = uint32_t(h);
    rgba.assign(data, data + size_t(w) * h * 4);
    stbi_image_free(data);
    if (flipY)
        flipRowsRGBA8(rgba.data(), width, height);
    return true;
}

} // namespace kfhost
