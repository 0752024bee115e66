/*
 * Fills a tightly packed pixel buffer by repeating four bytes, giving tests a uniform input; a
 * zero width or height gives an empty one.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// RGBA8 pixels of one premultiplied colour.
inline std::vector<uint8_t> SolidPicture(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b,
                                         uint8_t a) {
    // Widened before multiplying, so the byte count is not computed in 32 bits.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return pixels;
}
