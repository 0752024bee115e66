// Beats in a sound, by aubio: its onset detection gives the times the sound starts a note or a hit, its
// beat tracking the tempo.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct _aubio_onset_t;

namespace filaro {

class SoundReader;

// Onsets of a sound fed in order, any number of samples at a time. An onset is where the sound grows: a
// peak of aubio's detection function is not one where the sound just after is neither louder nor brighter
// than just before (a note that stops, a codec's noise before a stop), nor where it grows only a little far
// below a louder sound still dying away (a recorded kick's ringing tail, a codec's noise in it).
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
    // The time from a sharp start to aubio's confirmation of it is 3.6 to 3.9 hops with this window and
    // hop. Its default allowance, 4.3 hops, put every onset 2 to 3.6 ms before the sound that made it, a
    // whole frame early when the sound starts on a frame's edge; 3.5 hops puts it 0.6 to 2.3 ms after.
    static constexpr unsigned kDelay = kHop * 7 / 2;

    void detect();
    void judgeCandidates();
    void forgetOldSamples();
    bool grows(int64_t onset) const;
    double energyAfter(int64_t onset, bool slope) const;
    double energyBefore(int64_t onset, bool slope) const;
    double loudestBefore(int64_t onset) const;
    double energy(int64_t from, int64_t to, bool slope) const;
    double squared(int64_t sample, bool slope) const;
    int64_t samplesIn(double seconds) const;

    _aubio_onset_t* onset_ = nullptr;
    int sampleRate_;
    std::vector<float> hop_;
    unsigned filled_ = 0;
    std::vector<float> recent_; // the samples fed from recentStart_ on; silence before the first
    int64_t recentStart_ = 0;
    std::vector<int64_t> candidates_; // peaks, in samples, not yet heard long enough after to be judged
    std::vector<double> onsets_;
};

// Where the beats fall: the tempo, and the time of a beat from which the bars are counted.
struct BeatGrid {
    float bpm = 120.0f;
    double firstBeat = 0; // seconds after the first frame

    // The bar phase: 0 on the first beat and every fourth beat after it, rising to 1 over four beats.
    double barPhase(double seconds) const {
        const double phase = std::fmod((seconds - firstBeat) * double(bpm) / 60.0 / 4.0, 1.0);
        return phase < 0 ? phase + 1.0 : phase;
    }
};

// The octave a tempo is read in: aubio's beat tracking may take a loop for half or twice its tempo, and
// the tempo found is doubled or halved until it lies from `slowest` to `fastest`.
struct TempoRange {
    double slowest = 80, fastest = 160;
};

// The beats of the whole sound the reader gives; none when no steady beat is found, or when reading fails
// (the reader's error() then says why).
// aubio's beat tracking finds the beat period to within one of its steps (about 1 BPM at 120); the onsets
// that fall on its beats, one to four beats apart, give the period exactly and the grid's place. The beat is
// steady when at least six onsets lie on that grid, on far more of the beats they span than onsets at
// random times would be.
std::optional<BeatGrid> findBeats(SoundReader& reader, TempoRange range);

} // namespace filaro
