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
        time_ = static_cast<float>(std::fmod(hostTime, 4096.0));
        const float step = time_ - previousTime_;
        deltaTime_ = step > 0.0f ? std::min(step, 0.25f) : 0.0f;
    } else {
        const uint64_t elapsed = kf::platform::MonotonicNanoseconds() - startNanoseconds_;
        time_ = static_cast<float>(static_cast<double>(elapsed) * 1e-9);
        deltaTime_ = time_ - previousTime_;
    }
    previousTime_ = time_;
}

} // namespace ffglqs
