// The built-in synthetic clip: a figure that walks, stops, dashes and stops again on a textured
// background, with an alpha matte (the figure fully covered, the background at a lower coverage), and a
// beat on its sound track. Frames and sound are pure functions of time, so every render of the demo is
// repeatable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace filaro {

struct DemoClip {
    static constexpr double kDefaultSeconds = 4.0;
    static constexpr double kDefaultFps = 30.0;
    static constexpr uint32_t kDefaultWidth = 640;
    static constexpr uint32_t kDefaultHeight = 360;
    static constexpr double kPeriod = 6.0; // the motion repeats after this many seconds
    static constexpr double kSoundBpm = 120.0;

    // Coverage of the background in the alpha matte (the figure is 1).
    float backgroundAlpha = 0.5f;

    // Premultiplied RGBA8, width*height*4 bytes, rows top-down (row 0 is the top of the picture).
    void render(double seconds, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba) const;

    // The sound, one channel at `sampleRate`: a kick drum on every beat at kSoundBpm over a low chord.
    // Writes `count` samples from sample `first` on to `to`.
    static void sound(int64_t first, size_t count, int sampleRate, float* to);

    // The figure's centre in picture units (x 0..1 left to right) and whether it is moving at that time.
    static double figureX(double seconds);
    static bool figureMoving(double seconds);
};

} // namespace filaro
