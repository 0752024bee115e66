// The look's time as the effect class sends it: what the GLSL formed itself early in a show, and
// even steps from frame to frame at any hour of a long one.
#include "plugin/LookTime.h"
#include "shaders/NoiseLattice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LookTimeTest, EarlyInAShowItIsSecondsTimesSpeedBitForBit) {
    // The demo clock's seconds are floats, and the GLSL used to form float seconds × Speed itself.
    for (float seconds : {0.0f, 1.0f / 60.0f, 12.345f, 600.5f, 4095.99f})
        for (float speed : {0.0f, 0.37f, 1.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << seconds << " s at Speed " << speed);
            const kf::LookTime look = kf::ReduceLookTime(seconds, speed);
            EXPECT_EQ(look.time, seconds * speed);
            EXPECT_EQ(look.dashCells[0], 0.0f);
            EXPECT_EQ(look.dashCells[1], 0.0f);
        }
}

TEST(LookTimeTest, TheDashCellsStayWholeNumbersBelowTheLatticePeriodAtAnyUptime) {
    for (double days : {1.0, 32.0, 40.0, 1000.0, 36525.0})
        for (float speed : {1.0f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << days << " days at Speed " << speed);
            const kf::LookTime look = kf::ReduceLookTime(days * 86400.0 + 0.37, speed);
            for (float cells : look.dashCells) {
                EXPECT_EQ(cells, std::round(cells));
                EXPECT_LE(std::abs(cells), kf::kNoiseLatticePeriod / 2);
            }
        }
}

// Where the look's noises are sampled, as its GLSL forms them from what it is sent: the dash
// offset in lattice cells (on a lattice that repeats every kNoiseLatticePeriod cells), and the two
// simplex z offsets within their period of 867.
struct Offsets {
    double dash, z1, z2;
};

Offsets OffsetsAt(double seconds, float speed) {
    const kf::LookTime look = kf::ReduceLookTime(seconds, speed);
    return {static_cast<double>(look.time * 1.5f) - look.dashCells[0], static_cast<double>(0.25f * look.time),
            static_cast<double>(0.4f * look.time)};
}

// A step along a periodic axis, taken the short way round.
double PeriodicStep(double from, double to, double period) {
    return std::remainder(to - from, period);
}

// A pixel of each noise on a 1080-row output, in the noise's own units: the dash noise is
// sampled at 14 P, the two simplex octaves at 2.2 P and 5 P (P is one unit high), and a step
// along z moves a simplex noise as much as the same step across the picture.
constexpr double kDashPixel = 14.0 / 1080, kZ1Pixel = 2.2 / 1080, kZ2Pixel = 5.0 / 1080;

TEST(LookTimeTest, EveryFrameOfALongShowMovesTheNoisesByTheSameStep) {
    constexpr float kSpeed = 4.0f;
    constexpr double kFrame = 1.0 / 60.0;
    const double t = kSpeed * kFrame;
    const double firstReduction = kf::kLookPeriod / kSpeed;
    // An hour, the first reduction, ten hours, a day; 40 days, and a reduction a century into the
    // show, when the dash lattice has moved by more cells than a float holds exactly.
    for (double start :
         {3600.0, firstReduction - 0.5, 36000.0, 86400.0, 40 * 86400.0, 728001 * firstReduction - 0.5}) {
        for (int frame = 0; frame < 60; ++frame) {
            const double now = start + frame * kFrame;
            SCOPED_TRACE(testing::Message() << "frame at " << now << " s");
            const Offsets a = OffsetsAt(now, kSpeed), b = OffsetsAt(now + kFrame, kSpeed);
            // Every frame's step is the same to within a third of a pixel: no stepping, no jump.
            EXPECT_NEAR(PeriodicStep(a.dash, b.dash, kf::kNoiseLatticePeriod), 1.5 * t, kDashPixel / 3);
            EXPECT_NEAR(PeriodicStep(a.z1, b.z1, 867.0), 0.25 * t, kZ1Pixel / 3);
            EXPECT_NEAR(PeriodicStep(a.z2, b.z2, 867.0), 0.4 * t, kZ2Pixel / 3);
        }
    }
}

} // namespace
