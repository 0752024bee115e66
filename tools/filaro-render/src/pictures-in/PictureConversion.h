// Decoded pictures turned into the RGBA the plug-in takes, by swscale: in the source's own colour matrix
// and range, scaled to the render size, premultiplied.
#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace filaro {

class PictureConversion {
public:
    PictureConversion() = default;
    ~PictureConversion();
    PictureConversion(const PictureConversion&) = delete;
    PictureConversion& operator=(const PictureConversion&) = delete;

    struct Target {
        uint32_t width = 0, height = 0;
        bool forGL = false;       // rows bottom-up, by swscale's SIMD code (see VideoInput::convertForGL)
        bool deep = false;        // 16 bits a value in native byte order, else 8
        bool premultiply = false; // the source has alpha, stored straight
    };
    // Fills rgba with the frame at the target's size and format.
    void toRGBA(const AVFrame& frame, const Target& to, std::vector<uint8_t>& rgba);

private:
    void scale(const AVFrame& frame, const Target& to, std::vector<uint8_t>& rgba);

    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> padded_; // rows of a width swscale writes past
};

} // namespace filaro
