// Beats in a sound, by aubio: its onset detection gives the times the sound starts a note or a hit, its
// beat tracking the tempo.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

struct _aubio_onset_t;

namespace filaro {

class SoundReader;

// Onsets of a sound fed in order, any number of samples at a time.
class OnsetDetector {
public:
    explicit OnsetDetector(int sampleRate);
    ~OnsetDetector();
    OnsetDetector(const OnsetDetector&) = delete;
    OnsetDetector& operator=(const OnsetDetector&) = delete;

    void feed(const float* samples, size_t count);
    // The onsets found so far, in seconds, in order.
    const std::vector<double>& onsets() const { return onsets_; }
    // How many samples after an onset it may take to be found: feed this far past a time before asking
    // about it.
    size_t latency() const;

private:
    static constexpr unsigned kWindow = 1024, kHop = 256;
    _aubio_onset_t* onset_ = nullptr;
    std::vector<float> hop_;
    unsigned filled_ = 0;
    std::vector<double> onsets_;
};

// The tempo of the whole sound the reader gives, in beats a minute; none when no steady beat is found, or
// when reading fails (the reader's error() then says why).
// aubio's beat tracking finds the beat period to within one of its steps (about 1 BPM at 120); the onsets
// that fall on its beats, one to four beats apart, give the period exactly.
std::optional<double> estimateTempo(SoundReader& reader);

} // namespace filaro
