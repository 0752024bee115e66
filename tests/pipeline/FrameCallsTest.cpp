// What a steady-state frame costs the host's driver beyond its draws: with threaded drivers every
// query waits for the driver thread, and objects, programs or heap blocks made per frame are waste.
#include "../plugin/PluginFixture.h"
#include "DriverCallCounter.h"
#include "SolidPicture.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kWidth = 96, kHeight = 54;

// The two queries a frame keeps: the host's viewport, and whether the input is a texture.
constexpr int kQueriesPerFrame = 2;

class FrameCallsTest : public PluginTest {
protected:
    // One frame as a host makes it, with only the plug-in's own work counted.
    void CountedFrame(kfhost::HostInstance& instance, const kfhost::Texture& input, uint32_t hostFbo,
                      double seconds) {
        ASSERT_TRUE(instance.setTime(seconds));
        ffgl::FFGLTextureStruct record{input.width, input.height, input.width, input.height, input.name};
        ffgl::FFGLTextureStruct* records[] = {&record};
        ffgl::ProcessOpenGLStruct frame{1, records, hostFbo};
        glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
        glViewport(0, 0, static_cast<GLsizei>(input.width), static_cast<GLsizei>(input.height));
        counter->Start();
        const uint32_t result = library.callPtr(ffgl::FF_PROCESS_OPENGL, &frame, instance.handle()).UIntValue;
        counter->Stop();
        ASSERT_EQ(result, ffgl::FF_SUCCESS);
    }

    // Made after the first instantiation, which initialises GLEW's pointers.
    std::unique_ptr<kftest::DriverCallCounter> counter;
};

TEST_F(FrameCallsTest, SteadyFramesQueryTwiceAndCreateAndAllocateNothing) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, float>> values;
    } settings[] = {
        {"defaults", {}},
        {"person, studio and volume", {{"Scope", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}}},
        {"half scale", {{"Render_Scale", 3.0f}}},
        {"debris", {{"Material", 9.0f}, {"Debris", 1.0f}}},
    };
    const auto dark = SolidPicture(kWidth, kHeight, 30, 40, 50, 255);
    const auto bright = SolidPicture(kWidth, kHeight, 230, 220, 200, 180);
    kfhost::Texture inputs[] = {kfhost::createTextureRGBA8(kWidth, kHeight, dark.data()),
                                kfhost::createTextureRGBA8(kWidth, kHeight, bright.data())};
    kfhost::Framebuffer target = kfhost::createFramebuffer(kWidth, kHeight);
    for (const auto& setting : settings) {
        auto instance = Instantiate(kWidth, kHeight);
        ASSERT_TRUE(instance);
        counter = std::make_unique<kftest::DriverCallCounter>();
        for (const auto& [name, value] : setting.values)
            ASSERT_TRUE(instance->setParameter(name, value)) << name;
        for (int frame = 0; frame < 6; ++frame) {
            CountedFrame(*instance, inputs[frame % 2], target.fbo, frame / 30.0);
            if (frame < 2)
                continue; // the first frames make the targets and compile what is made on first need
            EXPECT_LE(counter->Queries(), kQueriesPerFrame) << setting.what << ": " << counter->Describe();
            EXPECT_EQ(counter->Creations(), 0) << setting.what << ": " << counter->Describe();
            EXPECT_EQ(counter->Allocations(), 0) << setting.what << ": " << counter->Describe();
        }
        counter.reset();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// An instance as hosts get it, once its later builds and warm-ups are done, frames as steadily: the
// queue keeps its warm-ups, which ask the driver nothing and allocate nothing while none is due.
TEST_F(FrameCallsTest, FramesAfterTheWarmUpsQueryTwiceAndCreateAndAllocateNothing) {
    const auto picture = SolidPicture(kWidth, kHeight, 30, 40, 50, 255);
    kfhost::Texture input = kfhost::createTextureRGBA8(kWidth, kHeight, picture.data());
    kfhost::Framebuffer target = kfhost::createFramebuffer(kWidth, kHeight);
    unsetenv("FX_WAIT_BUILDS");
    auto instance = Instantiate(kWidth, kHeight);
    setenv("FX_WAIT_BUILDS", "1", 1);
    ASSERT_TRUE(instance);
    counter = std::make_unique<kftest::DriverCallCounter>();
    constexpr int kWarmedAhead = 75;
    for (int frame = 0; frame < kWarmedAhead + 4; ++frame) {
        CountedFrame(*instance, input, target.fbo, frame / 30.0);
        if (frame < kWarmedAhead)
            continue;
        EXPECT_LE(counter->Queries(), kQueriesPerFrame) << counter->Describe();
        EXPECT_EQ(counter->Creations(), 0) << counter->Describe();
        EXPECT_EQ(counter->Allocations(), 0) << counter->Describe();
    }
    counter.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The counter itself: a frame that makes its targets is seen creating them and asking about them.
TEST_F(FrameCallsTest, FirstFrameIsSeenCreatingItsTargets) {
    auto instance = Instantiate(kWidth, kHeight);
    ASSERT_TRUE(instance);
    counter = std::make_unique<kftest::DriverCallCounter>();
    const auto picture = SolidPicture(kWidth, kHeight, 30, 40, 50, 255);
    kfhost::Texture input = kfhost::createTextureRGBA8(kWidth, kHeight, picture.data());
    kfhost::Framebuffer target = kfhost::createFramebuffer(kWidth, kHeight);
    CountedFrame(*instance, input, target.fbo, 0.0);
    EXPECT_GT(counter->Creations(), 0) << counter->Describe();
    EXPECT_GT(counter->Queries(), kQueriesPerFrame) << counter->Describe();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
