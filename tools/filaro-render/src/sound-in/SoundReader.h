// The sound of a source as one channel (the mean of its channels) of float samples at one rate, lined up
// with the video: sample 0 plays with the first frame. Damaged sound is skipped, and the gap left silent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound-in/SoundSource.h"

struct AVFrame;

namespace filaro {

class SoundReader {
public:
    static constexpr int kRate = 48000;

    SoundReader();
    ~SoundReader();
    SoundReader(const SoundReader&) = delete;
    SoundReader& operator=(const SoundReader&) = delete;

    // False with error() when the source cannot be read or its sound cannot be decoded. A source without
    // sound opens too, and hasSound() says so. Reads that wait on a file give up when `stop` says so.
    bool open(const SoundSource& source, StopCheck stop = nullptr);
    bool hasSound() const;
    // Appends the next samples, `count` of them, fewer only at the end of the sound. False when decoding
    // fails (error()).
    bool read(size_t count, std::vector<float>& to);
    bool ended() const;
    const std::string& error() const { return error_; }

private:
    struct Impl;
    bool decodeMore();
    bool resample(const AVFrame* frame);
    void lineUp(const AVFrame& first);
    void fillGapBefore(const AVFrame& frame);

    std::unique_ptr<Impl> d_;
    std::string error_;
};

} // namespace filaro
