// Values a host should never send: times and parameters that are not numbers, viewports that no
// context has. None of them may change what the instance draws afterwards.
#include "PluginFixture.h"

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// The effect's clock follows the host's time, so two instances fed alike draw alike.
const bool kDemoClock = setenv("FX_DEMO_CLOCK", "1", 1) == 0;

// A wide picture keeps the analysis fields small (480 × 60), so many frames stay quick.
constexpr uint32_t kWidth = 96, kHeight = 12;
constexpr uint32_t kRGBA32F = 0x8814;

// Grey picture with a white square of side 6 whose left edge is at x: something that moves.
std::vector<uint8_t> SquareAt(int x) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t col = 0; col < kWidth; ++col) {
            const bool inside = int(col) >= x && int(col) < x + 6 && y >= 3 && y < 9;
            uint8_t* p = &pixels[(y * kWidth + col) * 4];
            p[0] = p[1] = p[2] = inside ? 255 : 70;
            p[3] = 255;
        }
    return pixels;
}

class HostInputTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        ASSERT_TRUE(kDemoClock);
        input = kfhost::createTextureRGBA8(kWidth, kHeight, nullptr);
    }

    void TearDown() override {
        input = kfhost::Texture{};
        PluginTest::TearDown();
    }

    // One host frame at `seconds` of the square at x; the output as floats.
    std::vector<float> Frame(kfhost::HostInstance& instance, const kfhost::Framebuffer& output, int x) {
        kfhost::updateTextureRGBA8(input, SquareAt(x).data());
        EXPECT_TRUE(instance.processFrame(input.asInput(), output.fbo));
        return kfhost::readPixelsRGBA32F(output);
    }

    kfhost::Texture input;
};

TEST_F(HostInputTest, NonFiniteTimesAndParametersAreRefusedAndLeaveNoTrace) {
    auto clean = Instantiate(kWidth, kHeight), poisoned = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(clean && poisoned);
    const kfhost::Framebuffer cleanOut = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    const kfhost::Framebuffer poisonedOut = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    const auto poison = [&] {
        for (double seconds : {double(nan), double(inf), -double(inf)})
            EXPECT_TRUE(poisoned->setTime(seconds)) << "set time answers success whatever it is given";
        for (uint32_t index = 0; index < library.parameterCount(); ++index)
            for (float value : {nan, inf, -inf}) {
                const float before = poisoned->getParameter(index).value_or(-1.0f);
                EXPECT_FALSE(poisoned->setParameter(index, value)) << "parameter " << index;
                EXPECT_EQ(poisoned->getParameter(index), before) << "parameter " << index;
            }
    };
    // Poisoned before the first frame and again once the fields carry motion, then 60 frames on.
    for (int frame = 0; frame < 70; ++frame) {
        const double now = (frame + 1) / 60.0;
        ASSERT_TRUE(clean->setTime(now) && poisoned->setTime(now));
        if (frame == 0 || frame == 10)
            poison();
        const int x = 2 + frame % 80;
        ASSERT_EQ(Frame(*clean, cleanOut, x), Frame(*poisoned, poisonedOut, x)) << "frame " << frame;
    }
}

struct HeldValue {
    const char* name;
    float sent, held;
};

TEST_F(HostInputTest, ValuesOutsideAParametersRangeAreHeldToIt) {
    auto instance = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(instance);
    const HeldValue cases[] = {
        {"Speed", 1e38f, 4.0f},
        {"Density", -1e30f, 5.0f},
        {"Density", 2500.0f, 200.0f},
        {"Density", 150.0f, 150.0f},
        {"Motion_Decay", 1.5f, 0.99f},
        {"Inertia", 2.0f, 2.0f},
        // An option holds any element's index, beyond the 0 .. 1 its range reads as.
        {"Material", 9.0f, 9.0f},
        {"Material", 99.0f, 11.0f},
        {"Scope", -2.0f, 0.0f},
    };
    for (const HeldValue& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " = " << c.sent);
        EXPECT_TRUE(instance->setParameter(c.name, c.sent));
        EXPECT_EQ(instance->getParameter(c.name), c.held);
    }
}

TEST_F(HostInputTest, ASpeedFarBeyondItsRangeDrawsWhatTheHighestSpeedDraws) {
    auto beyond = Instantiate(kWidth, kHeight), highest = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(beyond && highest);
    ASSERT_TRUE(beyond->setParameter("Speed", 1e38f) && highest->setParameter("Speed", 4.0f));
    const kfhost::Framebuffer beyondOut = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    const kfhost::Framebuffer highestOut = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    for (int frame = 0; frame < 8; ++frame) {
        const double now = (frame + 1) / 60.0;
        ASSERT_TRUE(beyond->setTime(now) && highest->setTime(now));
        const int x = 2 + 4 * frame;
        ASSERT_EQ(Frame(*beyond, beyondOut, x), Frame(*highest, highestOut, x)) << "frame " << frame;
    }
}

TEST_F(HostInputTest, ViewportsNoContextHasFailTheFrameAndLeaveTheInstanceWorking) {
    auto instance = Instantiate(kWidth, kHeight), bystander = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(instance && bystander);
    const kfhost::Framebuffer output = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    const kfhost::Framebuffer bystanderOut = kfhost::createFramebuffer(kWidth, kHeight, kRGBA32F);
    const std::vector<float> before = Frame(*bystander, bystanderOut, 10);
    // Fields of 480 × (480 × height / width) rows: far beyond any texture, up to beyond int.
    const std::pair<uint32_t, uint32_t> tallest[] = {{1u, 0xFFFFFFFFu}, {1u, 4473925u}, {3u, 0x80000000u}};
    for (const auto& [width, height] : tallest) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        ASSERT_TRUE(instance->resize(width, height));
        kfhost::updateTextureRGBA8(input, SquareAt(10).data());
        // The host draws into a real framebuffer of a real size whatever it declared.
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        glViewport(0, 0, kWidth, kHeight);
        kfhost::drainGLErrors();
        EXPECT_FALSE(instance->processFrame(input.asInput(), output.fbo, /*bindHostFramebuffer=*/false));
        EXPECT_EQ(kfhost::drainGLErrors(), 0u) << "the driver was not asked for what it cannot make";
    }
    // The widest declared size gives the smallest field, which works.
    ASSERT_TRUE(instance->resize(0xFFFFFFFFu, 1u));
    Frame(*instance, output, 10);
    kfhost::drainGLErrors(); // the test host's own glViewport refuses a width beyond int
    // Back at a real size the still square looks as it does on an instance that saw none of this.
    ASSERT_TRUE(instance->resize(kWidth, kHeight));
    EXPECT_EQ(Frame(*instance, output, 10), before);
    EXPECT_EQ(Frame(*bystander, bystanderOut, 10), before);
}

} // namespace
