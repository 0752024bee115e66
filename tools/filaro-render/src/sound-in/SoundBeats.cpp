#include "sound-in/SoundBeats.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

#include "sound-in/SoundReader.h"

namespace filaro {

namespace {

// Where the sound is compared around an onset, in seconds from it: what leads up to it, leaving out the few
// milliseconds the onset's time may be off by, and as long a stretch from just before it; and how far back
// a louder sound may still be dying away.
constexpr double kBeforeStart = -0.045, kBeforeEnd = -0.010, kAfterStart = -0.005, kAfterEnd = 0.030;
constexpr double kRecentStart = -0.300;
// How much the sound must grow to be a hit: twice the energy, or any growth within 10 dB of the loudest
// stretch of the recent past. A kick under a pad as loud as itself grows by one to three dB; so does the
// ringing tail of a kick, or a codec's noise in it, 11 to 30 dB below the kick.
constexpr double kClearGrowth = 2.0, kNearLoudest = 0.1;

} // namespace

OnsetDetector::OnsetDetector(int sampleRate)
    : onset_(new_aubio_onset("default", kWindow, kHop, uint_t(sampleRate))), sampleRate_(sampleRate),
      hop_(kHop), recent_(size_t(-samplesIn(kRecentStart)), 0.0f), recentStart_(samplesIn(kRecentStart)) {
    aubio_onset_set_delay(onset_, kDelay);
}

OnsetDetector::~OnsetDetector() {
    del_aubio_onset(onset_);
}

int64_t OnsetDetector::samplesIn(double seconds) const {
    return std::llround(seconds * sampleRate_);
}

size_t OnsetDetector::latency() const {
    return kWindow + kDelay + kHop + size_t(samplesIn(kAfterEnd));
}

void OnsetDetector::feed(const float* samples, size_t count) {
    recent_.insert(recent_.end(), samples, samples + count);
    for (size_t i = 0; i < count; ++i) {
        hop_[filled_++] = samples[i];
        if (filled_ == kHop) {
            filled_ = 0;
            detect();
        }
    }
    judgeCandidates();
    forgetOldSamples();
}

void OnsetDetector::detect() {
    const fvec_t hop{kHop, hop_.data()};
    smpl_t isOnset = 0;
    fvec_t found{1, &isOnset};
    aubio_onset_do(onset_, &hop, &found);
    if (isOnset != 0)
        candidates_.push_back(int64_t(aubio_onset_get_last(onset_)));
}

// Each peak heard long enough after is an onset if the sound grows there.
void OnsetDetector::judgeCandidates() {
    const int64_t fed = recentStart_ + int64_t(recent_.size());
    auto candidate = candidates_.begin();
    for (; candidate != candidates_.end() && *candidate + samplesIn(kAfterEnd) <= fed; ++candidate)
        if (grows(*candidate))
            onsets_.push_back(double(*candidate) / sampleRate_);
    candidates_.erase(candidates_.begin(), candidate);
}

void OnsetDetector::forgetOldSamples() {
    const size_t keep = size_t(-samplesIn(kRecentStart)) + latency();
    if (recent_.size() < 4 * keep)
        return;
    const size_t spent = recent_.size() - keep;
    recent_.erase(recent_.begin(), recent_.begin() + std::ptrdiff_t(spent));
    recentStart_ += int64_t(spent);
}

// A hit where the sound's energy, or its brightness (the energy of its differences, which weighs the high
// sounds: a hi-hat over a loud bass), clearly grows; or where it grows louder at all while about as loud as
// anything in the recent past. A peak in the dying tail of a louder sound grows less, far below it.
bool OnsetDetector::grows(int64_t onset) const {
    const double after = energyAfter(onset, false), before = energyBefore(onset, false);
    return after >= kClearGrowth * before ||
           energyAfter(onset, true) >= kClearGrowth * energyBefore(onset, true) ||
           (after > before && after >= kNearLoudest * loudestBefore(onset));
}

double OnsetDetector::energyAfter(int64_t onset, bool slope) const {
    return energy(onset + samplesIn(kAfterStart), onset + samplesIn(kAfterEnd), slope);
}

double OnsetDetector::energyBefore(int64_t onset, bool slope) const {
    return energy(onset + samplesIn(kBeforeStart), onset + samplesIn(kBeforeEnd), slope);
}

// The most energy in a stretch as long as the one after the onset, in the recent past before it.
double OnsetDetector::loudestBefore(int64_t onset) const {
    const int64_t length = samplesIn(kAfterEnd - kAfterStart);
    const int64_t from = onset + samplesIn(kRecentStart), to = onset + samplesIn(kBeforeEnd);
    double sum = energy(from, from + length, false), loudest = sum;
    for (int64_t end = from + length; end < to; ++end) {
        sum += squared(end, false) - squared(end - length, false);
        loudest = std::max(loudest, sum);
    }
    return loudest;
}

double OnsetDetector::energy(int64_t from, int64_t to, bool slope) const {
    double sum = 0;
    for (int64_t i = from; i < to; ++i)
        sum += squared(i, slope);
    return sum;
}

// The sample's square, or its difference from the one before; silence before the first.
double OnsetDetector::squared(int64_t sample, bool slope) const {
    if (sample <= recentStart_)
        return 0;
    const size_t at = size_t(sample - recentStart_);
    const double x = slope ? double(recent_[at]) - double(recent_[at - 1]) : double(recent_[at]);
    return x * x;
}

namespace {

// aubio's tempo of the whole sound, with the sound's onsets found on the way.
double trackedBpm(SoundReader& reader, OnsetDetector& onsets) {
    constexpr unsigned kWindow = 1024, kHop = 512;
    aubio_tempo_t* tempo = new_aubio_tempo("default", kWindow, kHop, SoundReader::kRate);
    std::vector<float> samples;
    smpl_t beat[2] = {};
    fvec_t beatOut{2, beat};
    while (!reader.ended()) {
        samples.clear();
        if (!reader.read(kHop, samples) || samples.empty())
            break;
        samples.resize(kHop, 0.0f);
        const fvec_t hop{kHop, samples.data()};
        aubio_tempo_do(tempo, &hop, &beatOut);
        onsets.feed(samples.data(), samples.size());
    }
    const double bpm = double(aubio_tempo_get_bpm(tempo));
    del_aubio_tempo(tempo);
    return bpm;
}

double inOctave(double bpm, TempoRange range) {
    while (bpm < range.slowest)
        bpm *= 2;
    while (bpm > range.fastest)
        bpm /= 2;
    return bpm;
}

// The mean period of the onsets that lie a whole number of beats (one to four) after the onset kept
// before them, within a tenth of a beat; off-beat onsets are passed over.
double refinedPeriod(const std::vector<double>& onsets, double period) {
    double spanned = 0, beats = 0;
    for (size_t i = 1, kept = 0; i < onsets.size(); ++i) {
        const double gap = onsets[i] - onsets[kept];
        const double n = std::round(gap / period);
        if (n > 4) {
            kept = i;
            continue;
        }
        if (n < 1 || std::fabs(gap - n * period) > 0.1 * period)
            continue;
        spanned += gap;
        beats += n;
        kept = i;
    }
    return beats >= 4 ? spanned / beats : period;
}

constexpr double kOnBeat = 0.1; // an onset within a tenth of a beat of a beat is on it

// How far the onset lies from the nearest beat of a grid through `anchor`, in beats (-0.5 to 0.5).
double offBeat(double onset, double anchor, double period) {
    const double beats = (onset - anchor) / period;
    return beats - std::round(beats);
}

// The onsets on the grid of this period that holds the most of them, and the grid's place.
struct GridFit {
    double firstBeat = 0; // the grid's first beat at or after time 0
    int onsetsOnBeats = 0;
    double beatsWithOnsets = 0; // the share of the beats from the first onset on the grid to the last
    double onsetsPerBeat = 0;   // all onsets over those beats

    // A beat is steady when its onsets fall on the beats far more often than onsets at random times
    // would: at least halfway from that chance to every beat.
    bool steady() const {
        const double chance = 1 - std::exp(-2 * kOnBeat * onsetsPerBeat);
        return onsetsOnBeats >= 6 && beatsWithOnsets >= chance + 0.5 * (1 - chance);
    }
};

GridFit fitGrid(const std::vector<double>& onsets, double period) {
    double anchor = 0;
    int most = 0;
    for (double candidate : onsets) {
        int on = 0;
        for (double t : onsets)
            on += std::fabs(offBeat(t, candidate, period)) < kOnBeat;
        if (on > most) {
            most = on;
            anchor = candidate;
        }
    }
    // The grid through the mean place of the onsets on it, and the beats those onsets span.
    double drift = 0, first = -1, last = 0;
    for (double t : onsets) {
        const double off = offBeat(t, anchor, period);
        if (std::fabs(off) >= kOnBeat)
            continue;
        drift += off / most;
        first = first < 0 ? t : first;
        last = t;
    }
    GridFit fit;
    const double place = anchor + drift * period;
    fit.firstBeat = place - std::floor(place / period) * period;
    fit.onsetsOnBeats = most;
    const double spanned = std::round((last - first) / period) + 1;
    std::vector<bool> heard(size_t(std::max(spanned, 1.0)), false);
    for (double t : onsets) {
        const double beat = std::round((t - first) / period);
        if (beat >= 0 && beat < spanned && std::fabs(offBeat(t, place, period)) < kOnBeat)
            heard[size_t(beat)] = true;
    }
    fit.beatsWithOnsets = double(std::count(heard.begin(), heard.end(), true)) / double(heard.size());
    fit.onsetsPerBeat = double(onsets.size()) / double(heard.size());
    return fit;
}

} // namespace

std::optional<BeatGrid> findBeats(SoundReader& reader, TempoRange range) {
    OnsetDetector detector(SoundReader::kRate);
    const double bpm = trackedBpm(reader, detector);
    // An onset on the first sample says only that the sound does not start in silence: a hit, or the middle
    // of a pad or a noise floor. Counted as a beat, it pulled a loop whose first kick came 30 ms later to
    // 119.6 BPM and put its grid between the two.
    const std::vector<double> onsets(std::upper_bound(detector.onsets().begin(), detector.onsets().end(), 0.0),
                                     detector.onsets().end());
    if (!(bpm > 0) || onsets.empty())
        return std::nullopt;
    const double period = refinedPeriod(onsets, 60.0 / inOctave(bpm, range));
    const GridFit fit = fitGrid(onsets, period);
    if (!fit.steady())
        return std::nullopt;
    return BeatGrid{float(60.0 / period), fit.firstBeat};
}

} // namespace filaro
