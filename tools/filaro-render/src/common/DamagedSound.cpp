/*
 * Two independent tests for damaged sound: one judges a decoder's return code, the other scans the
 * float samples of a decoded frame.
 */
#include "common/DamagedSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

#include <cerrno>
#include <cmath>

namespace filaro {
namespace {

// Infinity and NaN are tested first; NaN would pass the comparison, which is false for it.
template <typename Sample> bool anyImpossible(const AVFrame& frame, int planes, int samplesPerPlane) {
    for (int p = 0; p < planes; ++p) {
        const auto* samples = reinterpret_cast<const Sample*>(frame.extended_data[p]);
        for (int i = 0; i < samplesPerPlane; ++i)
            if (!std::isfinite(samples[i]) || std::fabs(samples[i]) > Sample(1e6))
                return true;
    }
    return false;
}

} // namespace

// EAGAIN and end of file are ordinary answers in a decoding loop.
bool isDamage(int code) {
    return code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_EOF && code != AVERROR(ENOMEM);
}

bool hasImpossibleSamples(const AVFrame& frame) {
    const auto format = AVSampleFormat(frame.format);
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    // Integer samples cannot hold such values.
    if (packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL)
        return false;
    const int channels = frame.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    // Stereo with 1024 samples is two planes of 1024 when planar, one of 2048 when packed.
    const int samplesPerPlane = frame.nb_samples * (planar ? 1 : channels);
    return packed == AV_SAMPLE_FMT_FLT ? anyImpossible<float>(frame, planes, samplesPerPlane)
                                       : anyImpossible<double>(frame, planes, samplesPerPlane);
}

} // namespace filaro
