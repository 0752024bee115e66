// The Windows DLL draws what the Linux library draws: both run on Mesa's llvmpipe, so the moving
// fixture's last frame must agree within rounding.
#include "MovingFixture.h"

#include <kfhost/GLContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

constexpr int kTolerance = 2; // 8-bit steps

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

size_t DistinctColours(const kftest::Frame& frame) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < frame.rgba.size(); i += 4)
        colours.insert(uint32_t(frame.rgba[i]) | uint32_t(frame.rgba[i + 1]) << 8 |
                       uint32_t(frame.rgba[i + 2]) << 16);
    return colours.size();
}

TEST(WindowsFrame, MovingFixtureMatchesTheLinuxFrame) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();

    std::string error;
    const kftest::Frame windows = kftest::RenderMovingFixture(library, error);
    ASSERT_FALSE(windows.rgba.empty()) << error;
    // A blank or flat frame would match a broken reference as well: the picture must show the clip.
    EXPECT_GT(DistinctColours(windows), 100u);

    kftest::Frame reference;
    ASSERT_TRUE(kftest::ReadFrame(KF_LINUX_FRAME, reference)) << KF_LINUX_FRAME;
    ASSERT_EQ(reference.width, windows.width);
    ASSERT_EQ(reference.height, windows.height);
    EXPECT_LE(LargestDifference(reference.rgba, windows.rgba), kTolerance);
}

} // namespace
