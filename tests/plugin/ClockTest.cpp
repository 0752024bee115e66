// The effect's clock: host-driven under FX_DEMO_CLOCK or FX_RENDER_CLOCK, wall-clock otherwise. Each
// case runs in its own process, so setting the variables before the first read decides the mode.
#include "ffgl/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

struct DemoStep {
    double hostTime;
    float time;
    float deltaTime;
};

TEST(ClockTest, DemoClockFollowsHostTimeWithClampedSteps) {
    setenv("FX_DEMO_CLOCK", "", 1); // empty counts as set
    ffglqs::Clock clock;
    const DemoStep steps[] = {
        {1.0, 1.0f, 0.25f},     // from 0, a jump is held at 0.25
        {1.1, 1.1f, 0.1f},      // ordinary step
        {1.1, 1.1f, 0.0f},      // standing still
        {0.5, 0.5f, 0.0f},      // backwards
        {10.0, 10.0f, 0.25f},   // forward by seconds
        {5000.0, 904.0f, 0.25f} // wraps at 4096 s
    };
    int frame = 0;
    for (const DemoStep& step : steps) {
        clock.Advance(step.hostTime);
        SCOPED_TRACE(step.hostTime);
        EXPECT_NEAR(clock.Time(), step.time, 1e-4);
        EXPECT_NEAR(clock.DeltaTime(), step.deltaTime, 1e-4);
        EXPECT_EQ(clock.Frame(), ++frame);
        EXPECT_EQ(clock.Seconds(), clock.Time()) << "the demo time is a float";
    }
}

TEST(ClockTest, RenderClockIsTheDemoClockBelowItsWrapAndRunsOnBeyondIt) {
    setenv("FX_DEMO_CLOCK", "1", 1); // both, as the renderer sets them
    setenv("FX_RENDER_CLOCK", "1", 1);
    ffglqs::Clock clock;
    struct RenderStep {
        double hostTime;
        double seconds;
        float deltaTime;
    };
    const RenderStep steps[] = {
        {1.0 / 30, float(1.0 / 30), float(1.0 / 30)}, // the demo clock's float time, bit for bit
        {4095.99, float(4095.99), 0.25f},
        {4096.0 + 1 / 60.0, 4096.0 + 1 / 60.0, 0.0267f}, // on past the wrap, in double precision
        {7384.125, 7384.125, 0.25f},
        {40 * 86400.0 + 1 / 3.0, 40 * 86400.0 + 1 / 3.0, 0.25f},
        {-5000.5, -5000.5, 0.0f},
    };
    for (const RenderStep& step : steps) {
        clock.Advance(step.hostTime);
        SCOPED_TRACE(step.hostTime);
        EXPECT_EQ(clock.Seconds(), step.seconds);
        EXPECT_EQ(clock.Time(), static_cast<float>(step.seconds));
        EXPECT_NEAR(clock.DeltaTime(), step.deltaTime, 1e-4);
    }
}

TEST(ClockTest, WithoutDemoClockTimeIsSecondsSinceConstruction) {
    unsetenv("FX_DEMO_CLOCK");
    ffglqs::Clock clock;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.Advance(5000.0);
    EXPECT_GE(clock.Time(), 0.02f);
    EXPECT_LT(clock.Time(), 5.0f);
    EXPECT_FLOAT_EQ(clock.DeltaTime(), clock.Time());
    EXPECT_EQ(static_cast<float>(clock.Seconds()), clock.Time());
}

} // namespace
