/*
 * Encodes a picture to PNG in memory, then writes those bytes to a temporary file and renames it
 * to the target. The encoder hands its output to a callback that grows one byte vector, so
 * encoding can fail before the disk is touched. The later steps pass a reason string along, and an
 * empty one means success so far.
 */
#include "out/PngFile.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/Interruption.h"
#include "out/VideoOutput.h"

namespace filaro {
namespace {

extern "C" void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

// Writes the bytes into a new file and closes it: "" or the reason it failed.
std::string writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return std::strerror(errno);
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // Saved before fclose, which runs even after a failed write and may change errno; a failed
    // write then reports its own cause and not the close's.
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return "";
    return std::strerror(written ? errno : writeError);
}

} // namespace

std::vector<uint8_t> encodePng(const Image& img) {
    std::vector<uint8_t> png;
    // The last argument is the row stride in bytes: rows are packed, so 100 pixels make 400.
    if (!stbi_write_png_to_func(appendBytes, &png, int(img.width), int(img.height), 4, img.rgba.data(),
                                int(img.width) * 4))
        png.clear();
    return png;
}

std::string writePngFile(const std::string& path, const Image& img) {
    const std::vector<uint8_t> png = encodePng(img);
    if (png.empty())
        return "cannot write '" + path + "': the PNG encoder failed";
    const std::string temporary = temporaryPathFor(path);
    const PartialFile partial(temporary);
    std::string reason = writeWhole(temporary, png);
    if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        reason = std::strerror(errno);
    if (reason.empty())
        return "";
    std::remove(temporary.c_str());
    return "cannot write '" + path + "': " + reason;
}

} // namespace filaro
