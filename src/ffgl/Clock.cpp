#include "ffgl/Clock.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace ffglqs {
namespace {

constexpr double kDemoWrapSeconds = 4096.0;

} // namespace

Clock::Clock() : startNanoseconds_(kf::platform::MonotonicNanoseconds()) {}

Clock::Source Clock::RequestedSource() {
    static const Source source = kf::platform::EnvironmentVariableSet("FX_RENDER_CLOCK") ? Source::Render
                                 : kf::platform::EnvironmentVariableSet("FX_DEMO_CLOCK") ? Source::Demo
                                                                                         : Source::Wall;
    return source;
}

// The demo time is a float by definition, so renders repeat bit for bit.
double Clock::DemoSeconds(double hostTime) {
    return static_cast<float>(std::fmod(hostTime, kDemoWrapSeconds));
}

// Below the demo clock's wrap this is the demo time, so every render that short keeps the picture
// it always had; beyond it the time runs on in double precision instead of wrapping to 0, where the
// look would cut to a different picture. The hand-over moves the time by less than 0.2 ms.
double Clock::RenderSeconds(double hostTime) {
    return std::abs(hostTime) < kDemoWrapSeconds ? DemoSeconds(hostTime) : hostTime;
}

void Clock::Advance(double hostTime) {
    ++frame_;
    const Source source = RequestedSource();
    if (source == Source::Wall) {
        const uint64_t elapsed = kf::platform::MonotonicNanoseconds() - startNanoseconds_;
        seconds_ = static_cast<double>(elapsed) * 1e-9;
        deltaTime_ = static_cast<float>(seconds_ - previousSeconds_);
    } else {
        seconds_ = source == Source::Demo ? DemoSeconds(hostTime) : RenderSeconds(hostTime);
        const float step = static_cast<float>(seconds_ - previousSeconds_);
        deltaTime_ = step > 0.0f ? std::min(step, 0.25f) : 0.0f;
    }
    time_ = static_cast<float>(seconds_);
    previousSeconds_ = seconds_;
}

} // namespace ffglqs
