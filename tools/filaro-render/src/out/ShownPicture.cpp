/*
 * Turns a stored picture by quarter turns, then resamples its width so that square pixels show it
 * in its proper shape. The turn comes first because a quarter turn swaps the axes, which inverts
 * the pixel aspect the width is scaled by.
 */
#include "out/ShownPicture.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>

namespace filaro {
namespace {

Image turnedClockwise(const Image& src, int degrees) {
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return src;
    const bool quarter = degrees != 180;
    Image dst(quarter ? src.height : src.width, quarter ? src.width : src.height);
    for (uint32_t y = 0; y < src.height; ++y)
        for (uint32_t x = 0; x < src.width; ++x) {
            // With 90 degrees a 4x2 source gives a 2x4 picture, and its top-left pixel (0, 0)
            // lands at (1, 0), the top right.
            const uint32_t toX = degrees == 90 ? src.height - 1 - y : degrees == 180 ? src.width - 1 - x : y;
            const uint32_t toY = degrees == 90 ? x : degrees == 180 ? src.height - 1 - y : src.width - 1 - x;
            std::memcpy(dst.at(toX, toY), src.at(x, y), 4);
        }
    return dst;
}

Image widthScaled(const Image& src, uint32_t width) {
    if (width == src.width || width == 0)
        return src;
    SwsContext* sws =
        sws_getContext(int(src.width), int(src.height), AV_PIX_FMT_RGBA, int(width), int(src.height),
                       AV_PIX_FMT_RGBA, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    // Without a scaler the picture keeps its stored width.
    if (!sws)
        return src;
    Image dst(width, src.height);
    const uint8_t* from[1] = {src.rgba.data()};
    const int fromStride[1] = {int(src.width * 4)};
    uint8_t* to[1] = {dst.rgba.data()};
    const int toStride[1] = {int(width * 4)};
    sws_scale(sws, from, fromStride, 0, int(src.height), to, toStride);
    sws_freeContext(sws);
    return dst;
}

} // namespace

Image asShown(const Image& picture, const ShownShape& shape) {
    Image upright = turnedClockwise(picture, shape.turn);
    // A quarter turn makes wide pixels tall.
    const bool quarter = shape.turn == 90 || shape.turn == 270;
    const double aspect =
        quarter ? double(shape.pixelHeight) / shape.pixelWidth : double(shape.pixelWidth) / shape.pixelHeight;
    // For 720x576 with 16:15 pixels this gives 768x576; with a turn of 90 the upright picture is
    // 576x720, the aspect 15/16 and the result 540x720.
    return widthScaled(upright, uint32_t(std::lround(upright.width * aspect)));
}

} // namespace filaro
