// The sound's levels for each output frame, the variables rms, bass, mid, high and beat of the
// parameters' expressions. They are measured on the decoding thread, ahead of the GL thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound-in/SoundBeats.h"
#include "sound-in/SoundReader.h"
#include "sound-in/SoundSpectrum.h"

namespace filaro {

struct SoundLevels {
    double rms = 0, bass = 0, mid = 0, high = 0; // 0 to 1, smoothed
    double beat = 0;                             // 1 at an onset, falling to 0 over kBeatFallSeconds
};

// How fast the levels follow the sound: the time constants of a rise and of a fall, in seconds (0: at once).
struct SoundSmoothing {
    double attack = 0.01, release = 0.2;
};

class SoundAnalysis {
public:
    static constexpr double kBeatFallSeconds = 0.2;
    // The shortest stretch a frame's levels are measured on (43 ms): a shorter frame is measured on the
    // stretch around it, so that the bass band still holds a few of the FFT's bins.
    static constexpr size_t kShortestStretch = 2048;

    // False with error() when the source cannot be read. Reads that wait on a file give up when `stop`
    // says so.
    bool open(const SoundSource& source, double fps, SoundSmoothing smoothing, StopCheck stop = nullptr);
    // The levels of the frame shown from `seconds` for one frame's time; frames come in time order. False
    // with error() when the sound cannot be decoded.
    bool measure(double seconds, SoundLevels& levels);
    const std::string& error() const { return reader_.error(); }

private:
    bool fillUpTo(int64_t end);
    double beatAt(double seconds, double frameEnd) const;
    void smooth(const SpectrumLevels& measured);

    SoundReader reader_;
    double fps_ = 30;
    SoundSmoothing smoothing_;
    std::unique_ptr<SoundSpectrum> spectrum_;
    std::unique_ptr<OnsetDetector> onsets_;
    std::vector<float> samples_; // from sample samplesStart_ on; silence before 0 and after the end
    int64_t samplesStart_ = 0;
    SpectrumLevels smoothed_;
};

} // namespace filaro
