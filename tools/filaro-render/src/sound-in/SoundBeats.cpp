#include "sound-in/SoundBeats.h"

#include <aubio/aubio.h>

#include <cmath>

#include "sound-in/SoundReader.h"

namespace filaro {

OnsetDetector::OnsetDetector(int sampleRate)
    : onset_(new_aubio_onset("default", kWindow, kHop, uint_t(sampleRate))), hop_(kHop) {}

OnsetDetector::~OnsetDetector() {
    del_aubio_onset(onset_);
}

size_t OnsetDetector::latency() const {
    return kWindow + aubio_onset_get_delay(onset_) + kHop;
}

void OnsetDetector::feed(const float* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        hop_[filled_++] = samples[i];
        if (filled_ < kHop)
            continue;
        filled_ = 0;
        const fvec_t hop{kHop, hop_.data()};
        smpl_t isOnset = 0;
        fvec_t found{1, &isOnset};
        aubio_onset_do(onset_, &hop, &found);
        if (isOnset != 0)
            onsets_.push_back(double(aubio_onset_get_last_s(onset_)));
    }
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

} // namespace

std::optional<double> estimateTempo(SoundReader& reader) {
    OnsetDetector onsets(SoundReader::kRate);
    const double bpm = trackedBpm(reader, onsets);
    if (!(bpm > 0))
        return std::nullopt;
    return 60.0 / refinedPeriod(onsets.onsets(), 60.0 / bpm);
}

} // namespace filaro
