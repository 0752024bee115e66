// Small CPU picture helpers: top-down RGBA8 images, premultiplying and back, the contact sheet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filaro {

// RGBA8, rows top-down.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    Image() = default;
    Image(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}
    uint8_t* at(uint32_t x, uint32_t y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// How players show a picture of a video.
struct ShownShape {
    int turn = 0; // clockwise degrees players turn it: 0, 90, 180 or 270
    // The shape of its pixels as stored, width to height (64:45 for PAL shown as 16:9).
    int pixelWidth = 1, pixelHeight = 1;
};

// Straight colour (what files store) to premultiplied (what the plug-in takes) in place, over `count`
// values of RGBA pixels, 8 or 16 bits each; rounded.
template <typename Value> void premultiply(Value* rgba, size_t count);
// Premultiplied to straight colour in place (what PNG files and alpha codecs store); rgb 0 where a is 0.
template <typename Value> void unpremultiply(Value* rgba, size_t count);
inline void unpremultiply(std::vector<uint8_t>& rgba) {
    unpremultiply(rgba.data(), rgba.size());
}
// 16-bit values (native byte order) to 8 bits, rounded: `bytes` of them into half as many.
std::vector<uint8_t> narrowToEightBits(const std::vector<uint8_t>& bytes);
// Premultiplied colour shown over black: alpha set to 255, rgb kept.
void flattenOverBlack(std::vector<uint8_t>& rgba);
// Area-averaged resize (for sheet cells).
Image resizeBox(const Image& src, uint32_t width, uint32_t height);
// 5x7 bitmap text (upper-case; lower case is shown upper-case), scale >= 1, colour RGBA.
void drawText(Image& img, int x, int y, const std::string& text, int scale, const uint8_t colour[4]);
int textWidth(const std::string& text, int scale);
constexpr int kGlyphHeight = 7;

// A grid of labelled cells. Cells are scaled to cellWidth (keeping aspect) when smaller than the pictures.
Image makeContactSheet(const std::vector<Image>& cells, const std::vector<std::string>& labels,
                       uint32_t cellWidth, const std::string& title);

} // namespace filaro
