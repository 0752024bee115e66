/*
 * Measures how loud a stretch of sound is, overall and per band. The constructor fixes the window,
 * its energy and the transform for one length. measure() then windows the samples into the input
 * buffer and transforms them, and bandLevel() sums bins of the output that transform left. Calls
 * share these buffers, so one object serves one measurement at a time.
 */
#include "sound-in/SoundSpectrum.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace filaro {

// The transform's input and output, aligned as av_tx wants them.
struct SoundSpectrum::Buffers {
    float* in = nullptr;
    AVComplexFloat* out = nullptr;
    ~Buffers() {
        av_free(out);
        av_free(in);
    }
};

namespace {

size_t powerOfTwoFrom(size_t n) {
    size_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

} // namespace

SoundSpectrum::SoundSpectrum(size_t length, int sampleRate)
    : window_(length), size_(powerOfTwoFrom(length)), sampleRate_(sampleRate),
      buffers_(std::make_unique<Buffers>()) {
    for (size_t i = 0; i < length; ++i) {
        // The half-sample offset keeps the window symmetric with no zero at either end: a length
        // of 4 gives about 0.15, 0.85, 0.85, 0.15.
        window_[i] = float(0.5 - 0.5 * std::cos(2 * M_PI * (double(i) + 0.5) / double(length)));
        windowEnergy_ += double(window_[i]) * window_[i];
    }
    buffers_->in = static_cast<float*>(av_mallocz(size_ * sizeof(float)));
    buffers_->out = static_cast<AVComplexFloat*>(av_mallocz((size_ / 2 + 1) * sizeof(AVComplexFloat)));
    const float scale = 1.0f;
    if (!buffers_->in || !buffers_->out ||
        av_tx_init(&tx_, &transform_, AV_TX_FLOAT_RDFT, 0, int(size_), &scale, 0) < 0)
        throw std::runtime_error("cannot set up the sound's spectrum");
}

SoundSpectrum::~SoundSpectrum() {
    av_tx_uninit(&tx_);
}

// With Parseval: the mean square of the band's part of the windowed sound, over the window's own.
double SoundSpectrum::bandLevel(const Band& band, double scale) const {
    const double binHz = double(sampleRate_) / double(size_);
    // Rounding both edges up keeps neighbouring bands from sharing a bin: at 48000 Hz and size
    // 2048 a bin is 23.4 Hz wide, so bass takes bins 1 to 10 and mid starts at 11.
    const size_t first = size_t(std::ceil(band.lowHz / binHz));
    const size_t last = std::min(size_ / 2, size_t(std::ceil(band.highHz / binHz)));
    double energy = 0;
    for (size_t k = first; k < last; ++k)
        energy += double(buffers_->out[k].re) * buffers_->out[k].re +
                  double(buffers_->out[k].im) * buffers_->out[k].im;
    // Doubled because the real transform leaves out the mirrored negative frequencies, which hold
    // equal energy.
    return std::sqrt(2 * energy * scale);
}

SpectrumLevels SoundSpectrum::measure(const float* samples) {
    std::fill(buffers_->in + window_.size(), buffers_->in + size_, 0.0f); // the padding up to the size
    double sum = 0;
    for (size_t i = 0; i < window_.size(); ++i) {
        buffers_->in[i] = samples[i] * window_[i];
        sum += double(buffers_->in[i]) * buffers_->in[i];
    }
    transform_(tx_, buffers_->out, buffers_->in, sizeof(float));
    const double scale = 1.0 / (double(size_) * windowEnergy_);
    // Dividing by the window's energy undoes its damping: a constant 0.5 gives an rms of 0.5.
    return {std::sqrt(sum / windowEnergy_), bandLevel(kBass, scale), bandLevel(kMid, scale),
            bandLevel(kHigh, scale)};
}

} // namespace filaro
