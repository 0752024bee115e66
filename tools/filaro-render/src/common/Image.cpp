/*
 * Works on RGBA pixels with alpha last: converts between straight and premultiplied colour,
 * narrows 16-bit values, scales pictures down and draws text with a built-in font.
 * makeContactSheet() brings the last two together, scaling each picture with resizeBox(), copying
 * it into a grid and labelling it through drawText(). The functions share no state apart from the
 * constant font table.
 */
#include "common/Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace filaro {
namespace {

// Rows run from top to bottom, and only the low five bits of each are drawn.
struct Glyph {
    char c;
    uint8_t rows[7];
};

// 5x7 glyphs, bit 4 is the leftmost column.
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'=', {0, 0, 0x1F, 0, 0x1F, 0, 0}},
    {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'_', {0, 0, 0, 0, 0, 0, 0x1F}},
    {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
    {'"', {0x0A, 0x0A, 0, 0, 0, 0, 0}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
};

// Lower-case letters share the upper-case shapes, and a character without a glyph shows as a
// question mark. Text is looked up byte by byte, so a UTF-8 letter of two bytes takes two cells.
const Glyph& glyph(char c) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127.
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& g : kFont)
        if (g.c == u)
            return g;
    for (const auto& g : kFont)
        if (g.c == '?')
            return g;
    return kFont[0];
}

} // namespace

// Every colour value of each pixel that is not opaque becomes scale(value, alpha).
template <typename Value, typename Scale> void rescaleTranslucent(Value* rgba, size_t count, Scale scale) {
    // count is the number of values, not of pixels; an incomplete pixel at the end is left alone.
    for (size_t i = 0; i + 3 < count; i += 4) {
        const uint32_t a = rgba[i + 3];
        if (a == std::numeric_limits<Value>::max())
            continue;
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = Value(scale(uint32_t(rgba[i + c]), a));
    }
}

// Rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The 16-bit case
// just fits 32 bits, as 65535 * 65535 + 32767 is below 2^32.
template <typename Value> void premultiply(Value* rgba, size_t count) {
    static constexpr uint32_t kOpaque = std::numeric_limits<Value>::max();
    rescaleTranslucent(rgba, count, [](uint32_t c, uint32_t a) { return (c * a + kOpaque / 2) / kOpaque; });
}

// Alpha 0 has no colour to recover and gives 0, which also avoids the division. A colour above its
// alpha would exceed the range and is clamped. The round trip can lose a step: 100 at alpha 128
// gives (25500 + 64) / 128 = 199, where premultiplying had started from 200.
template <typename Value> void unpremultiply(Value* rgba, size_t count) {
    static constexpr uint32_t kOpaque = std::numeric_limits<Value>::max();
    rescaleTranslucent(rgba, count, [](uint32_t c, uint32_t a) {
        return a == 0 ? 0 : std::min(kOpaque, (c * kOpaque + a / 2) / a);
    });
}

// The template bodies are visible only here, so these instantiations are what other files link
// against; another value type needs its own lines.
template void premultiply(uint8_t*, size_t);
template void premultiply(uint16_t*, size_t);
template void unpremultiply(uint8_t*, size_t);
template void unpremultiply(uint16_t*, size_t);

// Takes the bytes as 16-bit values in the machine's byte order and rounds each to the nearest
// eight-bit level: 65535 becomes 255 and 32768 becomes 128. An eight-bit value widened by 257
// comes back exactly.
std::vector<uint8_t> narrowToEightBits(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> narrow(bytes.size() / 2);
    const auto* wide = reinterpret_cast<const uint16_t*>(bytes.data());
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = uint8_t((wide[i] * 255u + 32767u) / 65535u);
    return narrow;
}

// Right for premultiplied colour only: over black it already is the final colour, so just alpha
// has to change.
void flattenOverBlack(std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 255;
}

// Each target pixel is the plain average of the source pixels its box touches, and a pixel touched
// in part counts in full. From 5 columns to 2 the step is 2.5, so the boxes are 0 to 2 and 2 to 4,
// and column 2 counts in both. When enlarging, a box keeps at least one pixel, which repeats
// source pixels. Width and height must not be zero.
Image resizeBox(const Image& src, uint32_t width, uint32_t height) {
    if (width == src.width && height == src.height)
        return src;
    Image dst(width, height);
    const double sx = double(src.width) / width, sy = double(src.height) / height;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t y0 = uint32_t(y * sy),
                       y1 = std::max(y0 + 1, std::min(src.height, uint32_t(std::ceil((y + 1) * sy))));
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t x0 = uint32_t(x * sx),
                           x1 = std::max(x0 + 1, std::min(src.width, uint32_t(std::ceil((x + 1) * sx))));
            unsigned sum[4] = {0, 0, 0, 0};
            for (uint32_t yy = y0; yy < y1; ++yy)
                for (uint32_t xx = x0; xx < x1; ++xx)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += src.at(xx, yy)[c];
            const unsigned n = (y1 - y0) * (x1 - x0);
            // Adding n / 2 rounds the average to the nearest level instead of down.
            for (int c = 0; c < 4; ++c)
                dst.at(x, y)[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return dst;
}

// A character takes five columns and one of spacing, the last one included: three characters at
// scale 2 are 36 pixels wide.
int textWidth(const std::string& text, int scale) {
    return static_cast<int>(text.size()) * 6 * scale;
}

// x and y give the top left corner. Set pixels replace what is there without blending, and the
// background between them stays.
void drawText(Image& img, int x, int y, const std::string& text, int scale, const uint8_t colour[4]) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = glyph(text[i]);
        const int gx = x + static_cast<int>(i) * 6 * scale;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c) {
                if (!(g.rows[r] & (0x10 >> c)))
                    continue;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        const int px = gx + c * scale + dx, py = y + r * scale + dy;
                        // Clipping each pixel lets text start or run outside the picture, so
                        // callers need not measure long labels.
                        if (px < 0 || py < 0 || px >= int(img.width) || py >= int(img.height))
                            continue;
                        std::memcpy(img.at(uint32_t(px), uint32_t(py)), colour, 4);
                    }
            }
    }
}

Image makeContactSheet(const std::vector<Image>& cells, const std::vector<std::string>& labels,
                       uint32_t cellWidth, const std::string& title) {
    if (cells.empty())
        return {};
    const uint32_t n = static_cast<uint32_t>(cells.size());
    // The grid is as near to square as it gets: 5 cells give 3 columns and (5 + 2) / 3 = 2 rows.
    const uint32_t cols = static_cast<uint32_t>(std::ceil(std::sqrt(double(n))));
    const uint32_t rows = (n + cols - 1) / cols;
    // The first picture sets the cell shape; pictures with other proportions are stretched to it.
    const uint32_t srcW = cells[0].width, srcH = cells[0].height;
    // Cells are never wider than the source, and at least 16 pixels wide unless the source is
    // narrower.
    const uint32_t cw = std::min(srcW, std::max<uint32_t>(16, cellWidth));
    // Keeps the proportions: 1920 x 1080 at a cell width of 320 gives a height of 180. Very flat
    // pictures keep one row.
    const uint32_t ch = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(srcH) * cw / srcW)));
    const int scale = cw >= 300 ? 2 : 1;
    const uint32_t gap = 6, labelH = uint32_t(kGlyphHeight * scale + 8),
                   titleH = uint32_t(kGlyphHeight * 2 + 14);
    // One gap at the left and one after each column: 3 columns of 320 make 6 + 3 * 326 = 984
    // pixels.
    Image sheet(gap + cols * (cw + gap), titleH + rows * (ch + labelH + gap));
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 28;
        sheet.rgba[i + 3] = 255;
    }
    const uint8_t white[4] = {235, 235, 235, 255};
    const uint8_t grey[4] = {170, 170, 170, 255};
    drawText(sheet, int(gap), 7, title, 2, white);
    for (uint32_t i = 0; i < n; ++i) {
        // Cells fill row by row: with 3 columns, cell 4 sits in column 1 of row 1.
        const uint32_t cx = gap + (i % cols) * (cw + gap);
        const uint32_t cy = titleH + (i / cols) * (ch + labelH + gap);
        Image cell = resizeBox(cells[i], cw, ch);
        for (uint32_t y = 0; y < ch; ++y)
            std::memcpy(sheet.at(cx, cy + y), cell.at(0, y), size_t(cw) * 4);
        // There may be fewer labels than cells; the remaining cells stay unlabelled.
        if (i < labels.size())
            drawText(sheet, int(cx), int(cy + ch + 4), labels[i], scale, grey);
    }
    return sheet;
}

} // namespace filaro
