// The level of a stretch of sound and of its three bands, by libavutil's FFT. Every level is a root mean
// square on the samples' scale (a full-scale sine reads 0.707), weighted by a Hann window, so the three
// bands' squares add up to the whole's (but for what lies below 20 Hz).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct AVTXContext;

namespace filaro {

struct Band {
    const char* name;
    double lowHz, highHz; // from, up to
};
constexpr Band kBass{"bass", 20, 250}, kMid{"mid", 250, 4000}, kHigh{"high", 4000, 24000};

struct SpectrumLevels {
    double rms = 0, bass = 0, mid = 0, high = 0;
};

class SoundSpectrum {
public:
    // For stretches of `length` samples at `sampleRate`.
    SoundSpectrum(size_t length, int sampleRate);
    ~SoundSpectrum();
    SoundSpectrum(const SoundSpectrum&) = delete;
    SoundSpectrum& operator=(const SoundSpectrum&) = delete;

    size_t length() const { return window_.size(); }
    // The levels of `length()` samples.
    SpectrumLevels measure(const float* samples);

private:
    double bandLevel(const Band& band, double scale) const;

    std::vector<float> window_;
    double windowEnergy_ = 0; // sum of the window's squares
    size_t size_;             // of the transform: a power of two, at least the length
    int sampleRate_;
    AVTXContext* tx_ = nullptr;
    void (*transform_)(AVTXContext*, void*, void*, ptrdiff_t) = nullptr;
    struct Buffers;
    std::unique_ptr<Buffers> buffers_;
};

} // namespace filaro
