/*
 * Turns a sound stream into levels for one video frame after another. Samples are read forward
 * into a sliding window that serves both the spectrum and the onset detector; the spectrum's
 * levels are then smoothed, while the beat is worked out from the onset times. The smoothing and
 * the window carry over between calls, so measure() has to be called once a frame, in time order,
 * after open() has succeeded.
 */
#include "sound-in/SoundAnalysis.h"

#include <algorithm>
#include <cmath>

namespace filaro {
namespace {

// One step of a one-pole follower over `dt` seconds, rising with time constant `attack` and falling with
// `release`.
double follow(double current, double target, double dt, const SoundSmoothing& s) {
    // With a release of 0.2 s at 30 fps, a fall from 1 towards 0 covers 1 - exp(-0.167), about
    // 15%, and leaves 0.85 after one frame.
    const double tau = target > current ? s.attack : s.release;
    return tau <= 0 ? target : current + (target - current) * (1 - std::exp(-dt / tau));
}

} // namespace

bool SoundAnalysis::open(const SoundSource& source, double fps, SoundSmoothing smoothing, StopCheck stop) {
    if (!reader_.open(source, stop))
        return false;
    fps_ = fps;
    smoothing_ = smoothing;
    const size_t frameLength = size_t(std::ceil(SoundReader::kRate / fps));
    spectrum_ = std::make_unique<SoundSpectrum>(std::max(kShortestStretch, frameLength), SoundReader::kRate);
    onsets_ = std::make_unique<OnsetDetector>(SoundReader::kRate);
    // Silence before the sound, for the stretch around the first frames.
    samples_.assign(spectrum_->length(), 0.0f);
    // A stretch longer than the frame begins before it: 2048 samples around a first frame of 1600
    // start at -224.
    samplesStart_ = -int64_t(spectrum_->length());
    return true;
}

// Reads the sound up to sample `end`, silence past its end, and feeds the onset detector.
bool SoundAnalysis::fillUpTo(int64_t end) {
    const int64_t have = samplesStart_ + int64_t(samples_.size());
    if (end <= have)
        return true;
    const size_t from = samples_.size();
    if (!reader_.read(size_t(end - have), samples_))
        return false;
    // Pads what the reader could not supply, so the detector gets an unbroken run of samples and
    // its onset times stay in step with the frames.
    samples_.resize(size_t(end - samplesStart_), 0.0f);
    onsets_->feed(samples_.data() + from, samples_.size() - from);
    return true;
}

double SoundAnalysis::beatAt(double seconds, double frameEnd) const {
    const std::vector<double>& onsets = onsets_->onsets();
    auto after = std::lower_bound(onsets.begin(), onsets.end(), frameEnd);
    if (after == onsets.begin())
        return 0;
    // An onset later within the same frame gives a negative time, held at 0 for a full beat; one
    // 0.05 s back gives 1 - 0.05 / 0.2 = 0.75.
    const double since = std::max(0.0, seconds - *std::prev(after));
    return std::max(0.0, 1 - since / kBeatFallSeconds);
}

void SoundAnalysis::smooth(const SpectrumLevels& m) {
    const double dt = 1 / fps_;
    smoothed_.rms = follow(smoothed_.rms, std::min(1.0, m.rms), dt, smoothing_);
    smoothed_.bass = follow(smoothed_.bass, std::min(1.0, m.bass), dt, smoothing_);
    smoothed_.mid = follow(smoothed_.mid, std::min(1.0, m.mid), dt, smoothing_);
    smoothed_.high = follow(smoothed_.high, std::min(1.0, m.high), dt, smoothing_);
}

bool SoundAnalysis::measure(double seconds, SoundLevels& levels) {
    const double rate = SoundReader::kRate;
    const int64_t frameStart = std::llround(seconds * rate);
    const int64_t frameEnd = std::llround((seconds + 1 / fps_) * rate);
    const int64_t length = int64_t(spectrum_->length());
    const int64_t stretchStart = std::max(samplesStart_, (frameStart + frameEnd - length) / 2);
    // Reads past the frame's end by the detector's latency, so that onsets inside this frame are
    // already known when beatAt() looks for them.
    if (!fillUpTo(std::max(stretchStart + length, frameEnd + int64_t(onsets_->latency()))))
        return false;
    smooth(spectrum_->measure(samples_.data() + (stretchStart - samplesStart_)));
    levels = {smoothed_.rms, smoothed_.bass, smoothed_.mid, smoothed_.high, beatAt(seconds, frameEnd / rate)};
    // What lies before this stretch is not needed again.
    const int64_t spent = stretchStart - samplesStart_;
    // Erasing moves all the samples that stay, so it waits until more than 65536 are spent.
    if (spent > int64_t(1) << 16) {
        samples_.erase(samples_.begin(), samples_.begin() + spent);
        samplesStart_ = stretchStart;
    }
    return true;
}

} // namespace filaro
