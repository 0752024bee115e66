#include "sound-in/SoundReader.h"
#include "common/AvError.h"
#include "common/DamagedSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace filaro {

struct SoundReader::Impl {
    StopCheck stop = nullptr; // outlives the input, whose reads ask it
    MediaInput input;
    double videoStart = 0;
    int stream = -1;
    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<std::vector<float>> planes; // the resampler's output, one plane a channel
    std::vector<float> pending;             // decoded, not yet read
    size_t pendingStart = 0;
    int64_t dropSamples = 0; // samples before the first video frame, still to drop
    int64_t nextSample = 0;  // where the next sample the resampler gives lies, in samples after that frame
    bool timed = false, inputEnded = false, ended = false;
    bool resync = false; // damaged sound was skipped: the next frame's own time places it
    std::string name;    // of the source, for messages

    size_t available() const { return pending.size() - pendingStart; }

    ~Impl() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&decoder);
    }
};

SoundReader::SoundReader() : d_(std::make_unique<Impl>()) {}
SoundReader::~SoundReader() = default;

bool SoundReader::hasSound() const {
    return d_->stream >= 0;
}

bool SoundReader::ended() const {
    return d_->ended && d_->available() == 0;
}

namespace {

std::string openDecoder(const AVStream& stream, AVCodecContext*& decoder, SwrContext*& swr) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return std::string("no decoder for its ") + avcodec_get_name(stream.codecpar->codec_id) + " sound";
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream.codecpar);
    // Without the packets' clock the decoder cannot move a frame's time past the priming samples it drops
    // from the frame's start, and those samples would be dropped a second time when the sound is lined up.
    decoder->pkt_timebase = stream.time_base;
    int r = avcodec_open2(decoder, codec, nullptr);
    if (r < 0)
        return "cannot decode its sound: " + averr(r);
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoder->ch_layout, decoder->ch_layout.nb_channels);
    r = swr_alloc_set_opts2(&swr, &decoder->ch_layout, AV_SAMPLE_FMT_FLTP, SoundReader::kRate,
                            &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    if (r < 0 || (r = swr_init(swr)) < 0)
        return "cannot resample its sound: " + averr(r);
    return "";
}

} // namespace

bool SoundReader::open(const SoundSource& source, StopCheck stop) {
    Impl& d = *d_;
    d.videoStart = source.videoStart;
    d.name = source.name();
    d.stop = stop;
    int r = d.input.open(source, &d.stop);
    if (r < 0) {
        error_ = "cannot read the sound of " + source.name() + ": " + averr(r);
        return false;
    }
    AVFormatContext* in = d.input.context();
    d.stream = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d.stream < 0) {
        d.stream = -1;
        d.ended = true;
        return true;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i)
        in->streams[i]->discard = int(i) == d.stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    error_ = openDecoder(*in->streams[d.stream], d.decoder, d.swr);
    if (!error_.empty()) {
        error_ = "cannot read the sound of " + source.name() + ": " + error_;
        return false;
    }
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    return true;
}

// The first decoded frame says where the sound starts against the video: silence before it, or the
// samples before the first video frame dropped.
void SoundReader::lineUp(const AVFrame& first) {
    Impl& d = *d_;
    const int64_t ts = first.best_effort_timestamp;
    const double tb = av_q2d(d.input.context()->streams[d.stream]->time_base);
    const double start = ts == AV_NOPTS_VALUE ? 0 : double(ts) * tb - d.videoStart;
    const int64_t firstSample = std::llround(start * kRate);
    d.pending.assign(size_t(std::max<int64_t>(firstSample, 0)), 0.0f);
    d.nextSample = std::max<int64_t>(firstSample, 0);
    d.dropSamples = std::max<int64_t>(-firstSample, 0);
    d.timed = true;
}

// The first frame after skipped damage starts on its own time: the gap before it is silent, so the sound
// stays with the picture.
void SoundReader::fillGapBefore(const AVFrame& frame) {
    Impl& d = *d_;
    d.resync = false;
    const int64_t ts = frame.best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        return;
    const double tb = av_q2d(d.input.context()->streams[d.stream]->time_base);
    const int64_t start = std::llround((double(ts) * tb - d.videoStart) * kRate);
    const int64_t gap = start - d.nextSample - swr_get_delay(d.swr, kRate);
    if (gap > 0) {
        d.pending.insert(d.pending.end(), size_t(gap), 0.0f);
        d.nextSample += gap;
    }
}

// One decoded frame (null: what the resampler holds back) into the pending samples, as the channels' mean.
bool SoundReader::resample(const AVFrame* frame) {
    Impl& d = *d_;
    const int channels = d.decoder->ch_layout.nb_channels;
    const int room = swr_get_out_samples(d.swr, frame ? frame->nb_samples : 0);
    if (room <= 0)
        return true;
    d.planes.resize(size_t(channels));
    std::vector<uint8_t*> out(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        d.planes[size_t(c)].resize(size_t(room));
        out[size_t(c)] = reinterpret_cast<uint8_t*>(d.planes[size_t(c)].data());
    }
    const int n = swr_convert(d.swr, out.data(), room,
                              frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                              frame ? frame->nb_samples : 0);
    if (n < 0) {
        error_ = "cannot resample the sound of " + d.name + ": " + averr(n);
        return false;
    }
    const int64_t drop = std::min<int64_t>(d.dropSamples, n);
    d.dropSamples -= drop;
    for (int64_t i = drop; i < n; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += d.planes[size_t(c)][size_t(i)];
        d.pending.push_back(sum / float(channels));
    }
    d.nextSample += n - drop;
    return true;
}

// Reads and decodes packets until some samples come out or the sound ends.
bool SoundReader::decodeMore() {
    Impl& d = *d_;
    while (!d.ended) {
        int r = avcodec_receive_frame(d.decoder, d.frame);
        if (r == 0 && hasImpossibleSamples(*d.frame)) {
            d.resync = true;
            av_frame_unref(d.frame);
            continue;
        }
        if (r == 0) {
            if (!d.timed)
                lineUp(*d.frame);
            else if (d.resync)
                fillGapBefore(*d.frame);
            const bool ok = resample(d.frame);
            av_frame_unref(d.frame);
            return ok;
        }
        if (r == AVERROR_EOF) {
            d.ended = true;
            return resample(nullptr);
        }
        d.resync = d.resync || isDamage(r);
        if (r != AVERROR(EAGAIN) && !isDamage(r)) {
            error_ = "cannot decode the sound of " + d.name + ": " + averr(r);
            return false;
        }
        if (d.inputEnded) {
            avcodec_send_packet(d.decoder, nullptr);
            continue;
        }
        r = av_read_frame(d.input.context(), d.packet);
        if (r == AVERROR_EOF) {
            d.inputEnded = true;
            continue;
        }
        if (r < 0) {
            error_ = "cannot read the sound of " + d.name + ": " + averr(r);
            return false;
        }
        if (d.packet->stream_index == d.stream) {
            r = avcodec_send_packet(d.decoder, d.packet);
            d.resync = d.resync || isDamage(r);
            if (r < 0 && !isDamage(r)) {
                av_packet_unref(d.packet);
                error_ = "cannot decode the sound of " + d.name + ": " + averr(r);
                return false;
            }
        }
        av_packet_unref(d.packet);
    }
    return true;
}

bool SoundReader::read(size_t count, std::vector<float>& to) {
    Impl& d = *d_;
    while (d.available() < count && !d.ended)
        if (!decodeMore())
            return false;
    const size_t n = std::min(count, d.available());
    to.insert(to.end(), d.pending.begin() + std::ptrdiff_t(d.pendingStart),
              d.pending.begin() + std::ptrdiff_t(d.pendingStart + n));
    d.pendingStart += n;
    if (d.pendingStart > (1u << 16) && d.pendingStart * 2 > d.pending.size()) {
        d.pending.erase(d.pending.begin(), d.pending.begin() + std::ptrdiff_t(d.pendingStart));
        d.pendingStart = 0;
    }
    return true;
}

} // namespace filaro
