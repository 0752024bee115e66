/*
 * Opens a sound for FFmpeg, either from a path or as raw float PCM generated while the demuxer
 * reads it. open() picks the route, then has the streams probed. On the generated route the
 * demuxer pulls bytes through readSynthesized(), which makes just the samples behind them and
 * moves position_ on; with no seek callback, the bytes go out once and in order.
 */
#include "sound-in/SoundSource.h"
#include "common/AvError.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

namespace filaro {

std::string SoundSource::name() const {
    return synthesize ? std::string("the demo clip") : "'" + path + "'";
}

MediaInput::~MediaInput() {
    // The demuxer goes first because it reads through io_. The buffer is freed through io_->buffer
    // since FFmpeg may have replaced the one first allocated.
    avformat_close_input(&context_);
    if (io_)
        av_freep(&io_->buffer);
    avio_context_free(&io_);
}

// Makes the samples that hold the bytes asked for, and hands those bytes on.
int MediaInput::readSynthesized(void* opaque, uint8_t* to, int size) {
    auto* self = static_cast<MediaInput*>(opaque);
    const int64_t n = std::min<int64_t>(self->bytes_ - self->position_, size);
    if (n <= 0)
        return AVERROR_EOF;
    constexpr int64_t kSize = sizeof(float);
    // A read may start or end inside a sample: 4 bytes from position 6 touch samples 1 and 2, so
    // first is 1, end is 3, and the copy starts 2 bytes in.
    const int64_t first = self->position_ / kSize, end = (self->position_ + n + kSize - 1) / kSize;
    self->made_.resize(size_t(end - first));
    self->synthesize_(first, self->made_.size(), self->made_.data());
    std::memcpy(to, reinterpret_cast<const uint8_t*>(self->made_.data()) + self->position_ % kSize,
                size_t(n));
    self->position_ += n;
    return int(n);
}

int MediaInput::openSynthesized(const SoundSource& source) {
    constexpr int kBufferSize = 1 << 16;
    synthesize_ = source.synthesize;
    bytes_ = source.sampleCount * int64_t(sizeof(float));
    position_ = 0;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    io_ = buffer ? avio_alloc_context(buffer, kBufferSize, 0, this, readSynthesized, nullptr, nullptr)
                 : nullptr;
    context_ = avformat_alloc_context();
    if (!io_ || !context_) {
        // Without an I/O context nothing else owns the buffer; with one, the destructor frees
        // both.
        if (!io_)
            av_free(buffer);
        return AVERROR(ENOMEM);
    }
    context_->pb = io_;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "sample_rate", source.sampleRate, 0);
    const int r = avformat_open_input(&context_, nullptr, av_find_input_format("f32le"), &options);
    av_dict_free(&options);
    return r;
}

int MediaInput::open(const SoundSource& source, const StopCheck* stop) {
    if (!source.synthesize)
        context_ = stop ? formatContextStoppedBy(stop) : nullptr;
    const int r = source.synthesize ? openSynthesized(source)
                                    : avformat_open_input(&context_, source.path.c_str(), nullptr, nullptr);
    return r < 0 ? r : avformat_find_stream_info(context_, nullptr);
}

} // namespace filaro
