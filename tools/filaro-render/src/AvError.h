#pragma once

extern "C" {
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace filaro {

// FFmpeg's text for an error code, for messages users read.
inline std::string averr(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Picture conversions in and out: bicubic, chroma interpolated to full width. Without SWS_ACCURATE_RND,
// which forces swscale's plain C code (a 1080p frame then takes tens of milliseconds instead of a few),
// values stay within one level.
constexpr int kConversionFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT;

} // namespace filaro
