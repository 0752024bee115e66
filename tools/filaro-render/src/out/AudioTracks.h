// Carries the input's audio streams into the output video: copied where the container takes their codec,
// re-encoded otherwise (to the container's usual audio codec: AAC for MP4 and MOV), lined up with the
// video's first frame and cut to the rendered range. The input's subtitles come along the same way, copied
// where the container takes their codec and left out where it does not.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/StopCheck.h"
#include "sound-in/SoundSource.h"

struct AVFormatContext;

namespace filaro {

class AudioTracks {
public:
    AudioTracks();
    ~AudioTracks();
    AudioTracks(const AudioTracks&) = delete;
    AudioTracks& operator=(const AudioTracks&) = delete;

    // What to carry from the source.
    struct Carry {
        bool sound = true;
        bool subtitles = false;
    };

    // Opens the source for its audio (the input file a second time, the --audio file, or the demo clip's
    // sound) and, when asked, its subtitles, lined up with the first video frame. Reads that wait on the
    // input give up when `stop` says so. A file without them opens too, and empty() says so. False with
    // error() on failure.
    bool open(const SoundSource& source, Carry carry, StopCheck stop = nullptr);
    bool empty() const;
    // One output stream for each audio stream, added before the output's header is written.
    bool addStreams(AVFormatContext* output);
    // The conversions of a file's sound that the container cannot take, "flac to aac", once streams are
    // added; "" when there are none.
    const std::string& conversions() const { return conversions_; }
    // The codecs of the subtitles the container cannot take, "ass, subrip", once streams are added.
    const std::string& subtitlesLeftOut() const { return subtitlesLeftOut_; }
    // Writes the audio that plays before `seconds` after the first video frame.
    bool writeUntil(double seconds);
    // Writes the audio up to `endSeconds` (the end of the last video frame) and flushes the encoders.
    bool finish(double endSeconds);

    const std::string& error() const { return error_; }
    // When the first damaged packet of sound started, in seconds after the first video frame. Damaged
    // sound is skipped, and the gap left silent.
    const std::optional<double>& damagedAt() const { return damagedAt_; }

private:
    struct Impl;
    bool writePacketsBefore(double seconds);
    bool nextPacket();

    std::unique_ptr<Impl> d_;
    std::string error_;
    std::string conversions_;
    std::string subtitlesLeftOut_;
    std::optional<double> damagedAt_;
};

} // namespace filaro
