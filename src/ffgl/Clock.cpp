#include "ffgl/Clock.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace ffglqs {

Clock::Clock() : startNanoseconds_(kf::platform::MonotonicNanoseconds()) {}

bool Clock::DemoClockRequested() {
    static const bool requested = kf::platform::EnvironmentVariableSet("FX_DEMO_CLOCK");
    return requested;
}

void Clock::Advance(double hostTime) {
    ++frame_;
    if (DemoClockRequested()) {
        // The demo time is a float by definition, so renders repeat bit for bit.
        time_ = static_cast<float>(std::fmod(hostTime, 4096.0));
        seconds_ = time_;
        const float step = static_cast<float>(seconds_ - previousSeconds_);
        deltaTime_ = step > 0.0f ? std::min(step, 0.25f) : 0.0f;
    } else {
        const uint64_t elapsed = kf::platform::MonotonicNanoseconds() - startNanoseconds_;
        seconds_ = static_cast<double>(elapsed) * 1e-9;
        time_ = static_cast<float>(seconds_);
        deltaTime_ = static_cast<float>(seconds_ - previousSeconds_);
    }
    previousSeconds_ = seconds_;
}

} // namespace ffglqs
