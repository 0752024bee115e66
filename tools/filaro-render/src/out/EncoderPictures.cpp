/*
 * Converts rendered RGBA pixels, stored bottom row first, into frames with the encoder's pixel
 * format, size and colour tags. prepare must succeed before make or scale, which use its
 * conversion context and, for make, its buffer pool; release frees both. make takes a buffer from
 * the pool and has scale fill it. The encoder context is kept by pointer and read again for each
 * picture, so it has to outlive that use.
 */
#include "out/EncoderPictures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "common/AvError.h"
#include "common/Image.h"

namespace filaro {
bool EncoderPictures::prepare(const AVCodecContext& encoder, bool deep, bool straightAlpha) {
    encoder_ = &encoder;
    deep_ = deep;
    straightAlpha_ = straightAlpha;
    const AVCodecContext& enc = encoder;
    pool_ =
        av_buffer_pool_init(size_t(av_image_get_buffer_size(enc.pix_fmt, enc.width, enc.height, 1)), nullptr);
    sws_ = sws_getContext(enc.width, enc.height, deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA, enc.width,
                          enc.height, enc.pix_fmt, kEncodeConversionFlags, nullptr, nullptr, nullptr);
    if (sws_ && isYuv(enc.pix_fmt)) {
        // Full-range RGB in; the YUV matrix and range the stream is tagged with out.
        const int* coeffs = sws_getCoefficients(enc.colorspace);
        // The last three arguments are neutral: brightness 0, and contrast and saturation 1.0 in
        // 16.16 fixed point.
        sws_setColorspaceDetails(sws_, coeffs, 1, coeffs, enc.color_range == AVCOL_RANGE_JPEG, 0, 1 << 16,
                                 1 << 16);
    }
    return sws_ && pool_;
}

void EncoderPictures::release() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    // Pictures still in use keep their buffers; the pool's memory goes once the last of them is
    // returned.
    av_buffer_pool_uninit(&pool_);
}

EncoderPicture EncoderPictures::make(const uint8_t* rgba) {
    const AVCodecContext& enc = *encoder_;
    EncoderPicture picture(av_frame_alloc(), [](AVFrame* frame) { av_frame_free(&frame); });
    if (!picture || !(picture->buf[0] = av_buffer_pool_get(pool_)))
        return nullptr;
    picture->format = enc.pix_fmt;
    picture->width = enc.width;
    picture->height = enc.height;
    // ProRes and PNG write the colour tags of each picture into it.
    picture->color_primaries = enc.color_primaries;
    picture->color_trc = enc.color_trc;
    picture->colorspace = enc.colorspace;
    picture->color_range = enc.color_range;
    av_image_fill_arrays(picture->data, picture->linesize, picture->buf[0]->data, enc.pix_fmt, enc.width,
                         enc.height, 1);
    scale(rgba, picture->data, picture->linesize);
    return picture;
}

void EncoderPictures::scale(const uint8_t* rgba, uint8_t* const planes[4], const int strides[4]) {
    const AVCodecContext& enc = *encoder_;
    const size_t values = size_t(enc.width) * size_t(enc.height) * 4;
    const int bytesPerValue = deep_ ? 2 : 1;
    if (straightAlpha_) {
        // The caller's pixels are const, so unpremultiply works on a copy kept in straight_.
        straight_.assign(rgba, rgba + values * size_t(bytesPerValue));
        if (deep_)
            unpremultiply(reinterpret_cast<uint16_t*>(straight_.data()), values);
        else
            unpremultiply(straight_.data(), values);
        rgba = straight_.data();
    }
    // Rows bottom-up: the conversion starts at the top row and walks back.
    const int rowBytes = enc.width * 4 * bytesPerValue;
    // For 1920x1080 at 8 bits a row is 7680 bytes, so reading starts at byte 8286720, the last row
    // in memory, and the negative stride leads back to byte 0.
    const uint8_t* srcData[4] = {rgba + size_t(rowBytes) * size_t(enc.height - 1), nullptr, nullptr, nullptr};
    const int srcStride[4] = {-rowBytes, 0, 0, 0};
    sws_scale(sws_, srcData, srcStride, 0, enc.height, planes, strides);
    // Without alpha the premultiplied colour is already the picture over black.
}

} // namespace filaro
