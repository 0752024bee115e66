// The audio streams a render carries into its video, one at a time: copied packet for packet where the
// container takes their codec, else decoded, lined up with the first video frame, resampled into a FIFO and
// re-encoded to the container's usual audio codec.
#pragma once

#include <cstdint>
#include <string>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;

namespace filaro {

// One audio stream of the input and its stream in the output. Copied tracks only move packets; the others
// decode, resample into a FIFO and encode whole encoder frames from it.
struct AudioTrack {
    std::string source; // for messages: "'beat.wav'", "the demo clip"
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    AVCodecContext* dec = nullptr;
    AVCodecContext* enc = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* chunk = nullptr;
    AVPacket* encoded = nullptr;
    int64_t nextSample = 0;  // output time of the FIFO's first sample, in samples after the first video frame
    bool timed = false;      // nextSample has been set from the first decoded frame
    int64_t dropSamples = 0; // samples before the first video frame, still to drop
    bool resync = false;     // a damaged packet was skipped: the next frame's own time places it

    bool copied() const { return enc == nullptr; }

    AudioTrack() = default;
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;
};

// Decoder, encoder (the container's usual audio codec), resampler and FIFO for a track to re-encode; the
// failure message, "" when it succeeded, as for each function here.
std::string openReencoding(AudioTrack& t, AVFormatContext* output);
// Decodes a packet (null: flush) into the FIFO. A packet the decoder refuses is skipped as damaged, as
// damaged video is, and `damaged` set.
std::string decodeIntoFifo(AudioTrack& t, const AVPacket* packet, double videoStart, bool& damaged);
// Encodes the FIFO's samples up to `endSample`: whole encoder frames, and with `last` the short rest too.
std::string encodeFifo(AudioTrack& t, int64_t endSample, bool last, AVFormatContext* output);
// Sends a frame (null: flush) to the encoder and writes what comes out.
std::string encodeAndWrite(AudioTrack& t, AVFrame* frame, AVFormatContext* output);

} // namespace filaro
