#include "out/AudioTracks.h"
#include "common/AvError.h"
#include "out/AudioReencoding.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstring>
#include <climits>
#include <cmath>
#include <vector>

namespace filaro {
namespace {

// Whether the container takes the codec as it is. FFmpeg lists FLAC for MP4 but writes it only as an
// experiment, and lists FLAC and Opus for MOV but writes them only into MP4.
bool holds(const AVOutputFormat& format, AVCodecID codec) {
    if (avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) != 1)
        return false;
    const bool mp4 = std::strcmp(format.name, "mp4") == 0, mov = std::strcmp(format.name, "mov") == 0;
    return !((mp4 || mov) && codec == AV_CODEC_ID_FLAC) && !(mov && codec == AV_CODEC_ID_OPUS);
}

// The first packets of AAC and Opus prime the decoder and are marked to be skipped once decoded.
bool primes(const AVPacket& packet) {
    return av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr) != nullptr;
}

} // namespace

struct AudioTracks::Impl {
    StopCheck stop = nullptr; // outlives the input, whose reads ask it
    MediaInput input;
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    double videoStart = 0;
    bool fromFile = false;                           // not the demo clip's own sound
    std::string sourceName;                          // for messages
    std::vector<std::unique_ptr<AudioTrack>> tracks; // by input stream index; null for the other streams
    AVPacket* pkt = nullptr;
    bool havePacket = false, inputEnded = false;

    AudioTrack* trackOf(int streamIndex) {
        return streamIndex >= 0 && size_t(streamIndex) < tracks.size() ? tracks[size_t(streamIndex)].get()
                                                                       : nullptr;
    }
    // When the packet starts, in seconds after the first video frame.
    double secondsOf(const AVPacket& p) const {
        const int64_t ts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
        return ts == AV_NOPTS_VALUE
                   ? 0
                   : double(ts) * av_q2d(in->streams[p.stream_index]->time_base) - videoStart;
    }

    // Writes a packet of a copied track as it is. Whole packets only: one that starts before the first
    // video frame is left out, unless it primes the decoder for the first samples after it and the
    // container takes times before the start (MP4 and MOV skip them with an edit list).
    std::string copyPacket(AudioTrack& t, double start) {
        const double end = start + double(pkt->duration) * av_q2d(t.in->time_base);
        const bool priming = primes(*pkt) && end > -1e-3 && (out->oformat->flags & AVFMT_TS_NEGATIVE);
        if (start < -1e-3 && !priming)
            return "";
        const int64_t shift = std::llround(videoStart / av_q2d(t.in->time_base));
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= shift;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts -= shift;
        av_packet_rescale_ts(pkt, t.in->time_base, t.out->time_base);
        pkt->stream_index = t.out->index;
        pkt->pos = -1;
        const int r = av_interleaved_write_frame(out, pkt);
        return r < 0 ? "cannot write the audio: " + averr(r) : "";
    }

    ~Impl() {
        tracks.clear();
        av_packet_free(&pkt);
    }
};

AudioTracks::AudioTracks() : d_(std::make_unique<Impl>()) {}
AudioTracks::~AudioTracks() = default;

bool AudioTracks::open(const SoundSource& source, Carry carry, StopCheck stop) {
    d_->videoStart = source.videoStart;
    d_->fromFile = !source.path.empty();
    d_->sourceName = source.name();
    d_->stop = stop;
    const int r = d_->input.open(source, &d_->stop);
    d_->in = d_->input.context();
    if (r < 0) {
        error_ = "cannot read the audio of " + source.name() + ": " + averr(r);
        return false;
    }
    d_->tracks.resize(d_->in->nb_streams);
    for (unsigned i = 0; i < d_->in->nb_streams; ++i) {
        AVStream* st = d_->in->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (!(type == AVMEDIA_TYPE_AUDIO && carry.sound) &&
            !(type == AVMEDIA_TYPE_SUBTITLE && carry.subtitles)) {
            st->discard = AVDISCARD_ALL;
            continue;
        }
        d_->tracks[i] = std::make_unique<AudioTrack>();
        d_->tracks[i]->in = st;
        d_->tracks[i]->source = d_->sourceName;
    }
    d_->pkt = av_packet_alloc();
    return true;
}

bool AudioTracks::empty() const {
    return std::none_of(d_->tracks.begin(), d_->tracks.end(), [](const auto& t) { return t != nullptr; });
}

bool AudioTracks::addStreams(AVFormatContext* output) {
    d_->out = output;
    for (auto& track : d_->tracks) {
        if (!track)
            continue;
        AudioTrack& t = *track;
        // Subtitles are only ever copied: those the container cannot take are left out.
        const AVCodecID codec = t.in->codecpar->codec_id;
        if (t.in->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && !holds(*output->oformat, codec)) {
            subtitlesLeftOut_ += std::string(subtitlesLeftOut_.empty() ? "" : ", ") + avcodec_get_name(codec);
            t.in->discard = AVDISCARD_ALL;
            track.reset();
            continue;
        }
        t.out = avformat_new_stream(output, nullptr);
        if (!t.out) {
            error_ = "out of memory for an audio stream";
            return false;
        }
        av_dict_copy(&t.out->metadata, t.in->metadata, 0);
        t.out->disposition = t.in->disposition;
        if (holds(*output->oformat, codec)) {
            avcodec_parameters_copy(t.out->codecpar, t.in->codecpar);
            t.out->codecpar->codec_tag = 0; // the container's own tag for the codec
            t.out->time_base = t.in->time_base;
            continue;
        }
        error_ = openReencoding(t, output);
        if (!error_.empty())
            return false;
        if (d_->fromFile)
            conversions_ += std::string(conversions_.empty() ? "" : ", ") +
                            avcodec_get_name(t.dec->codec_id) + " to " + t.enc->codec->name;
    }
    return true;
}

// The next packet of the input into d.pkt, unless one waits there already; false when there is none, at
// the input's end or on a failure (error_ set).
bool AudioTracks::nextPacket() {
    Impl& d = *d_;
    if (!d.havePacket && !d.inputEnded) {
        const int r = av_read_frame(d.in, d.pkt);
        if (r == AVERROR_EOF)
            d.inputEnded = true;
        else if (r < 0)
            error_ = "cannot read the sound of " + d.sourceName + ": " + averr(r);
        d.havePacket = r >= 0;
    }
    return d.havePacket;
}

// Copies or decodes every packet that starts before `seconds`; a packet from later waits for the next call.
bool AudioTracks::writePacketsBefore(double seconds) {
    Impl& d = *d_;
    while (nextPacket()) {
        AudioTrack* t = d.trackOf(d.pkt->stream_index);
        const double start = d.secondsOf(*d.pkt);
        if (t && start >= seconds)
            return true;
        d.havePacket = false;
        bool damaged = false;
        if (t)
            error_ = t->copied() ? d.copyPacket(*t, start) : decodeIntoFifo(*t, d.pkt, d.videoStart, damaged);
        av_packet_unref(d.pkt);
        if (damaged && !damagedAt_)
            damagedAt_ = start;
        if (!error_.empty())
            return false;
    }
    return error_.empty();
}

bool AudioTracks::writeUntil(double seconds) {
    if (!writePacketsBefore(seconds))
        return false;
    for (auto& t : d_->tracks) {
        if (t && !t->copied())
            error_ = encodeFifo(*t, std::llround(seconds * t->enc->sample_rate), false, d_->out);
        if (!error_.empty())
            return false;
    }
    return true;
}

bool AudioTracks::finish(double endSeconds) {
    if (!writePacketsBefore(endSeconds))
        return false;
    for (auto& t : d_->tracks) {
        if (!t || t->copied())
            continue;
        bool damaged = false;
        if (d_->inputEnded)
            error_ = decodeIntoFifo(*t, nullptr, d_->videoStart, damaged);
        if (damaged && !damagedAt_)
            damagedAt_ = endSeconds;
        if (error_.empty())
            error_ = encodeFifo(*t, std::llround(endSeconds * t->enc->sample_rate), true, d_->out);
        if (error_.empty())
            error_ = encodeAndWrite(*t, nullptr, d_->out);
        if (!error_.empty())
            return false;
    }
    return true;
}

} // namespace filaro
