/*
 * Builds a PNG in memory. The rows, each behind its filter byte, are deflated in one call and
 * wrapped between a header chunk and an empty end chunk, every chunk carrying its length and
 * checksum.
 */
#include "preview/PreviewPng.h"

#include <zlib.h>

#include <cstdint>

namespace filaro {
namespace {

void appendBigEndian(std::string& to, uint32_t value) {
    // Highest byte first: 640 becomes 00 00 02 80.
    for (int shift = 24; shift >= 0; shift -= 8)
        to.push_back(char((value >> shift) & 0xFF));
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, uint32_t(data.size()));
    // Taken after the length is written, since the CRC covers the type and the data but not the
    // length.
    const size_t start = png.size();
    png.append(type, 4);
    png += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + start), uInt(png.size() - start));
    appendBigEndian(png, uint32_t(crc));
}

// Each row behind a 0, the filter type "none".
std::string unfilteredRows(const Image& img) {
    const size_t rowBytes = size_t(img.width) * 4;
    std::string rows;
    rows.reserve((rowBytes + 1) * img.height);
    for (size_t y = 0; y < img.height; ++y) {
        rows.push_back('\0');
        rows.append(reinterpret_cast<const char*>(img.rgba.data() + y * rowBytes), rowBytes);
    }
    return rows;
}

} // namespace

std::string previewPng(const Image& img) {
    const std::string rows = unfilteredRows(img);
    // The bound is the worst case; compress2 puts the real length into size, and the resize below
    // cuts off the rest.
    uLongf size = compressBound(uLong(rows.size()));
    std::string deflated(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                  reinterpret_cast<const Bytef*>(rows.data()), uLong(rows.size()), Z_BEST_SPEED) != Z_OK)
        return "";
    deflated.resize(size);
    std::string header;
    appendBigEndian(header, img.width);
    appendBigEndian(header, img.height);
    // The length is given because the zero bytes would end a plain C string early.
    header.append("\x08\x06\x00\x00\x00", 5); // 8 bits a value, RGBA, deflate, no interlacing
    std::string png = "\x89PNG\r\n\x1a\n";
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflated);
    appendChunk(png, "IEND", "");
    return png;
}

} // namespace filaro
