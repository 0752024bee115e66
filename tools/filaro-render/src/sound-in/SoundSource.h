// Where a render's sound comes from: the input file, a separate --audio file, or the demo clip's sound,
// which the renderer makes itself as it is read. FFmpeg reads all three alike: the sound the renderer
// makes as raw PCM.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/StopCheck.h"

struct AVFormatContext;
struct AVIOContext;

namespace filaro {

struct SoundSource {
    using Synthesis = std::function<void(int64_t first, size_t count, float* to)>;

    std::string path;
    // Or the sound the renderer makes: one channel of `sampleCount` samples at `sampleRate`, the samples
    // from `first` on written to `to`.
    Synthesis synthesize;
    int64_t sampleCount = 0;
    int sampleRate = 0;
    double videoStart = 0; // where the video's first frame is on the sound's clock

    bool given() const { return !path.empty() || synthesize; }
    // For messages: the file's name in quotes, or "the demo clip".
    std::string name() const;
};

// A source opened for reading. The sound the renderer makes is read through a reader of its own, freed
// after the demuxer that uses it.
class MediaInput {
public:
    MediaInput() = default;
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // FFmpeg's error code: 0 when the source is open and its streams are known. Reads that wait on a file
    // give up when `*stop` (which outlives the input) says so.
    int open(const SoundSource& source, const StopCheck* stop = nullptr);
    AVFormatContext* context() const { return context_; }

private:
    int openSynthesized(const SoundSource& source);
    static int readSynthesized(void* opaque, uint8_t* to, int size);

    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    SoundSource::Synthesis synthesize_;
    int64_t bytes_ = 0;    // of the whole sound
    int64_t position_ = 0; // bytes already read
    std::vector<float> made_;
};

} // namespace filaro
