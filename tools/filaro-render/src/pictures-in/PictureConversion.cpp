#include "pictures-in/PictureConversion.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "common/AvError.h"
#include "common/Image.h"

namespace filaro {
namespace {

// YUV sources convert with their own matrix and range where the frame names them (swscale otherwise
// assumes Rec. 601 and the pixel format's usual range).
void setSourceColour(SwsContext* sws, const AVFrame* f) {
    int *inverse = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) < 0)
        return; // an RGB source: nothing to choose
    if (f->colorspace != AVCOL_SPC_UNSPECIFIED && f->colorspace != AVCOL_SPC_RGB)
        inverse = const_cast<int*>(sws_getCoefficients(f->colorspace));
    if (f->color_range != AVCOL_RANGE_UNSPECIFIED)
        srcRange = f->color_range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(sws, inverse, srcRange, table, dstRange, brightness, contrast, saturation);
}

// swscale's vector code writes RGBA rows in blocks of this many bytes, past the end of a row of another
// length: such rows go through a buffer with room for it.
constexpr int kRowWriteBytes = 64;

// Rows of rowBytes rounded up to whole blocks, and one row more to spare, in `buffer`.
uint8_t* paddedRows(std::vector<uint8_t>& buffer, int rowBytes, uint32_t height) {
    const size_t stride = size_t((rowBytes + kRowWriteBytes - 1) / kRowWriteBytes * kRowWriteBytes);
    buffer.resize(stride * (height + 1));
    return buffer.data();
}

} // namespace

PictureConversion::~PictureConversion() {
    sws_freeContext(sws_);
}

void PictureConversion::toRGBA(const AVFrame& frame, const Target& to, std::vector<uint8_t>& rgba) {
    sws_ = sws_getCachedContext(sws_, frame.width, frame.height, AVPixelFormat(frame.format), int(to.width),
                                int(to.height), to.deep ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGBA,
                                to.forGL ? kDecodeConversionFlags : kDecodeConversionFlags | SWS_ACCURATE_RND,
                                nullptr, nullptr, nullptr);
    setSourceColour(sws_, &frame);
    scale(frame, to, rgba);
    // Files store straight colour; the plug-in takes premultiplied input.
    if (to.premultiply && to.deep)
        premultiply(reinterpret_cast<uint16_t*>(rgba.data()), rgba.size() / 2);
    else if (to.premultiply)
        premultiply(rgba.data(), rgba.size());
    else if (frame.format == AV_PIX_FMT_BGR4_BYTE) {
        // swscale writes opaque alpha for every source without alpha but this one, which is never deep.
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    }
}

void PictureConversion::scale(const AVFrame& frame, const Target& to, std::vector<uint8_t>& rgba) {
    const uint32_t height = to.height;
    const int rowBytes = int(to.width) * (to.deep ? 8 : 4);
    rgba.resize(size_t(rowBytes) * height);
    // GL rows start at the bottom: the conversion then writes the top row last.
    const bool padded = rowBytes % kRowWriteBytes != 0;
    uint8_t* rows = padded ? paddedRows(padded_, rowBytes, height) : rgba.data();
    const int stride = padded ? int(padded_.size() / (height + 1)) : rowBytes;
    uint8_t* dst[4] = {rows + (to.forGL ? size_t(stride) * (height - 1) : 0), nullptr, nullptr, nullptr};
    int strides[4] = {to.forGL ? -stride : stride, 0, 0, 0};
    sws_scale(sws_, frame.data, frame.linesize, 0, frame.height, dst, strides);
    for (uint32_t y = 0; padded && y < height; ++y)
        std::memcpy(rgba.data() + size_t(y) * size_t(rowBytes), rows + size_t(y) * size_t(stride),
                    size_t(rowBytes));
}

} // namespace filaro
