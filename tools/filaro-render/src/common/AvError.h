// What the renderer's media parts share about FFmpeg: error text, conversion flags, inputs whose reads can
// give up waiting.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <string>

#include "common/StopCheck.h"

namespace filaro {

// FFmpeg's text for an error code, for messages users read.
inline std::string averr(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// FFmpeg's own lines on standard error: its errors only, and none at all once asked for quiet. Never
// louder than before, so a part that opens later keeps a quiet program quiet.
inline void limitFFmpegLog(bool quiet = false) {
    av_log_set_level(std::min(av_log_get_level(), quiet ? AV_LOG_QUIET : AV_LOG_ERROR));
}

// Decoded pictures to RGBA: bicubic, chroma interpolated to full width. swscale interpolates only in its
// plain C code, which SWS_ACCURATE_RND forces (a 1080p frame then takes tens of milliseconds instead of a
// few); its vector code repeats each chroma sample instead.
constexpr int kDecodeConversionFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT;
// Rendered pictures to the encoder's format: chroma computed at every column, then filtered down to the
// encoder's chroma size (bilinear). swscale does that with its vector code; its own half-width chroma path
// is plain C and makes a 1080p frame cost about 1.7 times as much.
constexpr int kEncodeConversionFlags = SWS_BILINEAR | SWS_FULL_CHR_H_INP;

inline bool isYuv(AVPixelFormat format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    return desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
}

// A format context to open an input into, whose reads ask `*stop` (which outlives the context) whether to
// give up waiting; they then fail with AVERROR_EXIT.
inline AVFormatContext* formatContextStoppedBy(const StopCheck* stop) {
    AVFormatContext* fmt = avformat_alloc_context();
    if (fmt) {
        fmt->interrupt_callback.callback = [](void* check) {
            const StopCheck stopNow = *static_cast<const StopCheck*>(check);
            return stopNow && stopNow() ? 1 : 0;
        };
        fmt->interrupt_callback.opaque = const_cast<StopCheck*>(stop);
    }
    return fmt;
}

} // namespace filaro
