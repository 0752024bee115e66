#pragma once

#include <cstdint>

namespace ffglqs {

// The time the effect sees. Normally seconds since the instance was made. Two switches make it
// follow the host's time instead, so a render of a clip is repeatable frame for frame:
// FX_DEMO_CLOCK wraps the host's time at 4096 s (to keep float precision), and FX_RENDER_CLOCK,
// the renderer's own, takes it as it is, so a render of any length runs on without a cut.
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

private:
    enum class Source { Wall, Demo, Render };
    // The switches, read once per process; FX_RENDER_CLOCK wins over FX_DEMO_CLOCK.
    static Source RequestedSource();
    static double DemoSeconds(double hostTime);
    static double RenderSeconds(double hostTime);

    uint64_t startNanoseconds_;
    double seconds_ = 0.0;
    double previousSeconds_ = 0.0;
    float time_ = 0.0f;
    float deltaTime_ = 0.0f;
    int frame_ = 0;
};

} // namespace ffglqs
