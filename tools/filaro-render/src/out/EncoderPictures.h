// Rendered pictures turned into the encoder's own pixel format (swscale), in memory the encoder takes
// without a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace filaro {

// A picture in the encoder's own pixel format. The encoder takes it by reference, without a copy; its
// memory goes back to the encoder's pool once neither holds it.
using EncoderPicture = std::shared_ptr<AVFrame>;

class EncoderPictures {
public:
    EncoderPictures() = default;
    ~EncoderPictures() { release(); }
    EncoderPictures(const EncoderPictures&) = delete;
    EncoderPictures& operator=(const EncoderPictures&) = delete;

    // For the opened encoder; pictures come at 16 bits a value when `deep`, and an encoder that keeps
    // alpha (`straightAlpha`) is given straight colour. False when the conversion cannot be set up.
    bool prepare(const AVCodecContext& encoder, bool deep, bool straightAlpha);
    // rgba: width*height*4 values, rows bottom-up as GL reads them, premultiplied. Null when out of memory.
    EncoderPicture make(const uint8_t* rgba);
    // The pool's memory is freed once the last picture made from it is.
    void release();

private:
    void scale(const uint8_t* rgba, uint8_t* const planes[4], const int strides[4]);

    const AVCodecContext* encoder_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVBufferPool* pool_ = nullptr;
    std::vector<uint8_t> straight_;
    bool deep_ = false, straightAlpha_ = false;
};

} // namespace filaro
