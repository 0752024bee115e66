#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace filaro {

// FFmpeg's text for an error code, for messages users read.
inline std::string averr(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

} // namespace filaro
