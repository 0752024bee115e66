#pragma once

#include <cstdint>

namespace ffglqs {

// The time the effect sees. Normally seconds since the instance was made; with FX_DEMO_CLOCK set
// it follows the host's time (wrapped at 4096 s to keep float precision), so a render of a clip
// is repeatable frame for frame.
class Clock {
public:
    Clock();

    // Once per frame, before anything else.
    void Advance(double hostTime);

    float Time() const { return time_; }
    // The same time in double precision: as a float, seconds since the instance was made lose a
    // millisecond after about five hours, and motion derived from them starts to step.
    double Seconds() const { return seconds_; }
    float DeltaTime() const { return deltaTime_; }
    int Frame() const { return frame_; }

    // FX_DEMO_CLOCK, read once per process.
    static bool DemoClockRequested();

private:
    uint64_t startNanoseconds_;
    double seconds_ = 0.0;
    double previousSeconds_ = 0.0;
    float time_ = 0.0f;
    float deltaTime_ = 0.0f;
    int frame_ = 0;
};

} // namespace ffglqs
