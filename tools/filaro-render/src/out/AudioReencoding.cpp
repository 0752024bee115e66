/*
 * Takes one track from packets to encoded audio in two halves that meet at the FIFO:
 * decodeIntoFifo fills it with samples in the encoder's format, encodeFifo empties it.
 * openReencoding must succeed first, as it creates everything the others use. The halves share
 * nextSample and dropSamples as their clock: placeFrame sets both from the first decoded frame,
 * dropEarlySamples works off the second and encodeFifo advances the first. To end a track, each
 * stage is drained in turn: decodeIntoFifo with null, encodeFifo with `last`, then encodeAndWrite
 * with null.
 */
#include "out/AudioReencoding.h"
#include "common/AvError.h"
#include "common/DamagedSound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace filaro {
namespace {

int supportedSampleRate(const AVCodec* codec, int rate) {
    if (!codec->supported_samplerates)
        return rate;
    int best = codec->supported_samplerates[0];
    // A zero ends the list. For an input at 22050 and a list of 48000, 44100 and 32000 the result
    // is 32000; on a tie the entry listed first stays.
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - rate) < std::abs(best - rate))
            best = *r;
    return best;
}

// Drops the FIFO's samples that play before the first video frame.
void dropEarlySamples(AudioTrack& t) {
    // The FIFO may hold less than is still owed: with 3000 to drop and 1024 queued, 1024 go now
    // and 1976 wait for the next write.
    const int drop = int(std::min<int64_t>(t.dropSamples, av_audio_fifo_size(t.fifo)));
    av_audio_fifo_drain(t.fifo, drop);
    t.dropSamples -= drop;
}

// Resamples a decoded frame (null: what the resampler holds back) into the FIFO, dropping the samples
// before the first video frame.
std::string resampleIntoFifo(AudioTrack& t, const AVFrame* frame) {
    const int inSamples = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(t.swr, inSamples);
    if (room <= 0)
        return "";
    uint8_t** buffer = nullptr;
    if (av_samples_alloc_array_and_samples(&buffer, nullptr, t.enc->ch_layout.nb_channels, room,
                                           t.enc->sample_fmt, 0) < 0)
        return "out of memory for the audio";
    const int n = swr_convert(t.swr, buffer, room,
                              frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (n > 0)
        av_audio_fifo_write(t.fifo, reinterpret_cast<void**>(buffer), n);
    // The samples and the array of plane pointers are separate allocations, both freed before the
    // result is checked so that a failed conversion releases them too.
    av_freep(&buffer[0]);
    av_freep(&buffer);
    if (n < 0)
        return "cannot resample the audio: " + averr(n);
    dropEarlySamples(t);
    return "";
}

// Silence into the FIFO, where damaged audio was skipped.
std::string silenceIntoFifo(AudioTrack& t, int64_t samples) {
    uint8_t** buffer = nullptr;
    const int channels = t.enc->ch_layout.nb_channels;
    if (samples > INT_MAX || av_samples_alloc_array_and_samples(&buffer, nullptr, channels, int(samples),
                                                                t.enc->sample_fmt, 0) < 0)
        return "out of memory for the audio";
    av_samples_set_silence(buffer, 0, int(samples), channels, t.enc->sample_fmt);
    av_audio_fifo_write(t.fifo, reinterpret_cast<void**>(buffer), int(samples));
    av_freep(&buffer[0]);
    av_freep(&buffer);
    dropEarlySamples(t);
    return "";
}

// Where a decoded frame starts, in output samples after the first video frame.
int64_t startSampleOf(const AudioTrack& t, const AVFrame& frame, double videoStart) {
    const int64_t ts = frame.best_effort_timestamp;
    // At 44100 output samples per second, a timestamp of 96000 in 1/48000 ticks with videoStart
    // 1.5 gives 0.5 s, or 22050; the result is negative for a frame before the picture. Without a
    // timestamp the frame counts as starting with the picture.
    const double start = ts == AV_NOPTS_VALUE ? 0 : double(ts) * av_q2d(t.in->time_base) - videoStart;
    return std::llround(start * t.enc->sample_rate);
}

// Places a decoded frame on the output's clock: the first sets where the track starts; the first after
// skipped damage is preceded by silence up to its own time, so the sound stays with the picture.
std::string placeFrame(AudioTrack& t, const AVFrame& frame, double videoStart) {
    if (!t.timed) {
        const int64_t first = startSampleOf(t, frame, videoStart);
        // At most one of the two ends up above zero: a start at -2000 gives nextSample 0 and 2000
        // samples to drop, a start at 2000 gives nextSample 2000 and none to drop.
        t.nextSample = std::max<int64_t>(first, 0);
        t.dropSamples = std::max<int64_t>(-first, 0);
        t.timed = true;
        t.resync = false;
        return "";
    }
    // A frame without a time leaves resync set, so the next one that has a time closes the gap.
    if (!t.resync || frame.best_effort_timestamp == AV_NOPTS_VALUE)
        return "";
    t.resync = false;
    // Where this frame would land if nothing were missing. With nextSample 10240, 500 samples
    // queued, none to drop and 20 in the resampler that is 10760, so a frame timed at 12000 gets
    // 1240 samples of silence first; an overlap adds nothing.
    const int64_t expected =
        t.nextSample + av_audio_fifo_size(t.fifo) - t.dropSamples + swr_get_delay(t.swr, t.enc->sample_rate);
    const int64_t gap = startSampleOf(t, frame, videoStart) - expected;
    return gap > 0 ? silenceIntoFifo(t, gap) : "";
}

} // namespace

AudioTrack::~AudioTrack() {
    av_packet_free(&encoded);
    av_frame_free(&chunk);
    av_frame_free(&decoded);
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
}

// Decoder, encoder (the container's usual audio codec), resampler and FIFO for a track to re-encode.
std::string openReencoding(AudioTrack& t, AVFormatContext* output) {
    const AVCodec* decoder = avcodec_find_decoder(t.in->codecpar->codec_id);
    const AVCodec* encoder = avcodec_find_encoder(output->oformat->audio_codec);
    if (!decoder)
        return t.in->codecpar->codec_id == AV_CODEC_ID_NONE
                   ? "no decoder for the sound of " + t.source + ", whose codec is unknown"
                   : std::string("no decoder for the ") + avcodec_get_name(t.in->codecpar->codec_id) +
                         " sound of " + t.source;
    if (!encoder)
        return std::string("no ") + avcodec_get_name(output->oformat->audio_codec) + " audio encoder";
    t.dec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(t.dec, t.in->codecpar);
    t.dec->pkt_timebase = t.in->time_base; // so that dropping the priming samples moves the frame's time
    int r = avcodec_open2(t.dec, decoder, nullptr);
    if (r < 0)
        return "cannot decode the sound of " + t.source + ": " + averr(r);
    t.enc = avcodec_alloc_context3(encoder);
    t.enc->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : t.dec->sample_fmt;
    t.enc->sample_rate = supportedSampleRate(encoder, t.dec->sample_rate);
    // An unspecified order carries just a channel count, so the encoder gets the default layout
    // for that count.
    if (t.dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&t.enc->ch_layout, t.dec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&t.enc->ch_layout, &t.dec->ch_layout);
    t.enc->bit_rate = 64000 * int64_t(t.enc->ch_layout.nb_channels);
    // One tick is one sample, which lets encodeFifo use nextSample directly as the pts.
    t.enc->time_base = AVRational{1, t.enc->sample_rate};
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        t.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(t.enc, encoder, nullptr);
    if (r < 0)
        return std::string("cannot open the ") + encoder->name + " audio encoder: " + averr(r);
    // Only after opening does the encoder context hold its final parameters, including any
    // extradata the muxer needs.
    avcodec_parameters_from_context(t.out->codecpar, t.enc);
    t.out->time_base = t.enc->time_base;
    r = swr_alloc_set_opts2(&t.swr, &t.enc->ch_layout, t.enc->sample_fmt, t.enc->sample_rate,
                            &t.dec->ch_layout, t.dec->sample_fmt, t.dec->sample_rate, 0, nullptr);
    if (r < 0 || swr_init(t.swr) < 0)
        return "cannot convert the sound of " + t.source + " for the " + std::string(encoder->name) +
               " encoder";
    t.fifo = av_audio_fifo_alloc(t.enc->sample_fmt, t.enc->ch_layout.nb_channels, 1);
    t.decoded = av_frame_alloc();
    t.chunk = av_frame_alloc();
    t.encoded = av_packet_alloc();
    return "";
}

// Sends a frame (null: flush) to the encoder and writes what comes out.
std::string encodeAndWrite(AudioTrack& t, AVFrame* frame, AVFormatContext* output) {
    int r = avcodec_send_frame(t.enc, frame);
    if (r < 0 && r != AVERROR_EOF)
        return "audio encoding failed: " + averr(r);
    while ((r = avcodec_receive_packet(t.enc, t.encoded)) == 0) {
        // Writing the header may change the stream's time base from the one openReencoding set,
        // hence the rescaling.
        av_packet_rescale_ts(t.encoded, t.enc->time_base, t.out->time_base);
        t.encoded->stream_index = t.out->index;
        r = av_interleaved_write_frame(output, t.encoded);
        if (r < 0)
            return "cannot write the audio: " + averr(r);
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? "" : "audio encoding failed: " + averr(r);
}

// Encodes the FIFO's samples up to `endSample`: whole encoder frames, and with `last` the short rest too.
std::string encodeFifo(AudioTrack& t, int64_t endSample, bool last, AVFormatContext* output) {
    const int frameSize = t.enc->frame_size > 0 ? t.enc->frame_size : 1024;
    while (true) {
        const int64_t room = endSample - t.nextSample;
        // room falls to zero or below once the track has reached endSample, or when it starts
        // later. With endSample 48000, nextSample 47104 and frames of 1024, room is 896: those
        // samples wait without `last` and go out as a short frame with it, while samples past
        // endSample stay in the FIFO.
        const int n = int(std::min<int64_t>({frameSize, av_audio_fifo_size(t.fifo), room}));
        if (n <= 0 || (n < frameSize && !last))
            return "";
        av_frame_unref(t.chunk);
        t.chunk->nb_samples = n;
        t.chunk->format = t.enc->sample_fmt;
        t.chunk->sample_rate = t.enc->sample_rate;
        av_channel_layout_copy(&t.chunk->ch_layout, &t.enc->ch_layout);
        if (av_frame_get_buffer(t.chunk, 0) < 0)
            return "out of memory for the audio";
        av_audio_fifo_read(t.fifo, reinterpret_cast<void**>(t.chunk->data), n);
        t.chunk->pts = t.nextSample;
        t.nextSample += n;
        std::string e = encodeAndWrite(t, t.chunk, output);
        if (!e.empty())
            return e;
    }
}

// Decodes a packet (null: flush) into the FIFO. A packet the decoder refuses is skipped as damaged, as
// damaged video is, and `damaged` set.
std::string decodeIntoFifo(AudioTrack& t, const AVPacket* packet, double videoStart, bool& damaged) {
    int r = avcodec_send_packet(t.dec, packet);
    if (isDamage(r))
        damaged = t.resync = true;
    else if (r < 0 && r != AVERROR_EOF)
        return "cannot decode the sound of " + t.source + ": " + averr(r);
    while ((r = avcodec_receive_frame(t.dec, t.decoded)) == 0) {
        // Checked before placeFrame, so that a rejected frame can neither start the track's clock
        // nor clear resync.
        if (hasImpossibleSamples(*t.decoded)) {
            damaged = t.resync = true;
            av_frame_unref(t.decoded);
            continue;
        }
        std::string e = placeFrame(t, *t.decoded, videoStart);
        if (e.empty())
            e = resampleIntoFifo(t, t.decoded);
        av_frame_unref(t.decoded);
        if (!e.empty())
            return e;
    }
    if (r == AVERROR_EOF)
        return resampleIntoFifo(t, nullptr);
    // Damage can also show up while taking frames out; the call then still succeeds, and the
    // caller learns of it through `damaged`.
    if (isDamage(r))
        damaged = t.resync = true;
    return r == AVERROR(EAGAIN) || isDamage(r) ? ""
                                               : "cannot decode the sound of " + t.source + ": " + averr(r);
}

} // namespace filaro
