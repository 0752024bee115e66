// Instances on the host's context: creation, sharing, release, and bad calls.
#include "PluginFixture.h"

#include <FailingLink.h>

#include <kfhost/GLCensus.h>
#include <kfhost/GLState.h>

#include <map>
#include <string>

namespace {

// Takes instances through creation, drawing, release and bad calls, and judges them largely by
// what they leave in the GL context. The usual pattern is to record an object census or a state
// snapshot, act, and compare. Whatever a test creates for itself must therefore exist before the
// first record or be gone by the second. A census describes the context that is current, so tests
// with two contexts have to switch before they count. LivePrograms narrows the census to programs
// for the sharing tests.
int LivePrograms() {
    return kfhost::takeGLObjectCensus().programs;
}

TEST_F(PluginTest, ParameterWritesAreStoredInOwnUnits) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->getParameter("Density"), 32.0f);
    // 150 lies within Density's own range of 5 to 200 and reads back as 150, not as a fraction of
    // the range.
    EXPECT_TRUE(instance->setParameter("Density", 150.0f));
    EXPECT_EQ(instance->getParameter("Density"), 150.0f);
    EXPECT_TRUE(instance->setParameter("Material", 9.0f));
    // Index 14 is Material, whose element 9 is "Sparks".
    EXPECT_EQ(instance->displayText(14), "Sparks");
    // The table ends at index 20, so 21 is refused for writing and for reading.
    EXPECT_FALSE(instance->setParameter(21u, 1.0f));
    EXPECT_FALSE(instance->getParameter(21u).has_value());
}

TEST_F(PluginTest, TwoInstancesShareEveryProgramAndReleaseThemTogether) {
    const int before = LivePrograms();
    auto first = Instantiate();
    ASSERT_TRUE(first);
    const int withOne = LivePrograms();
    // Without this the equal counts below could hold simply because no program was ever made.
    EXPECT_GT(withOne, before);
    auto second = Instantiate();
    ASSERT_TRUE(second);
    EXPECT_EQ(LivePrograms(), withOne) << "a second instance compiled its own programs";

    ASSERT_TRUE(first->deinstantiate());
    EXPECT_EQ(LivePrograms(), withOne) << "releasing one instance deleted shared programs";
    kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, nullptr);
    kfhost::Framebuffer target = kfhost::createFramebuffer(64, 36);
    // A matching count does not show that the programs still work, so the survivor has to draw
    // with them.
    EXPECT_TRUE(second->processFrame(input.asInput(), target.fbo));

    ASSERT_TRUE(second->deinstantiate());
    EXPECT_EQ(LivePrograms(), before);
}

// An instance drawing on the context current when it was made, with the host's picture and target there.
struct DrawnInstance {
    kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, nullptr);
    kfhost::Framebuffer target = kfhost::createFramebuffer(64, 36);
    // Declared last and so destroyed first, while the picture and target still exist. It starts
    // empty and must be set before Draw, which does not check it.
    std::unique_ptr<kfhost::HostInstance> instance;

    // Draws at 0 s and 1/30 s and stops at the first refused call, so true means that both frames
    // were accepted.
    bool Draw() {
        for (int frame = 0; frame < 2; ++frame)
            if (!instance->setTime(frame / 30.0) || !instance->processFrame(input.asInput(), target.fbo))
                return false;
        return true;
    }
};

// Names mean different objects on unshared contexts: a host that releases an instance with its other
// context current must neither delete that context's objects nor leak its own, of any kind. They go with
// the host's next call that brings the context that made them.
TEST_F(PluginTest, ObjectsReleasedFromAnotherContextGoOnTheirOwn) {
    kfhost::GLContext other;
    ASSERT_TRUE(other.ok()) << other.error();
    // The picture, target and instance are made on the context just created, which the test relies
    // on being current from its construction.
    DrawnInstance onOther{};
    onOther.instance = Instantiate();
    ASSERT_TRUE(onOther.instance && onOther.Draw());
    const kfhost::GLObjectCensus otherInUse = kfhost::takeGLObjectCensus();

    ASSERT_TRUE(context.makeCurrent());
    // Taken on the fixture's context before the block, so it counts none of the objects made
    // inside.
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();
    {
        DrawnInstance released{};
        released.instance = Instantiate();
        ASSERT_TRUE(released.instance && released.Draw());
        ASSERT_TRUE(other.makeCurrent());
        ASSERT_TRUE(released.instance->deinstantiate());
        EXPECT_EQ(kfhost::takeGLObjectCensus(), otherInUse)
            << "the current context's objects were released: " << kfhost::takeGLObjectCensus().describe();
        // Equal counts could hide a deleted and replaced object; drawing again shows that this
        // instance's own objects survived.
        EXPECT_TRUE(onOther.Draw());
        // Must come before the block closes, so that the host's texture and framebuffer are
        // deleted on the context that made them.
        ASSERT_TRUE(context.makeCurrent());
    }
    // The plug-in's objects may still be waiting at this point. This call arrives with their
    // context current and lets them go, so the census is compared only afterwards.
    EXPECT_TRUE(library.deinitialise());
    EXPECT_EQ(kfhost::takeGLObjectCensus(), before) << kfhost::takeGLObjectCensus().describe();

    ASSERT_TRUE(other.makeCurrent());
    ASSERT_TRUE(onOther.instance->deinstantiate());
    // Emptied by hand while their context is current. Left to the end of the test, they would be
    // destroyed with the fixture's context current.
    onOther.input = kfhost::Texture{};
    onOther.target = kfhost::Framebuffer{};
    // Zero and not an earlier count, since this context shares nothing and held no programs but
    // the plug-in's.
    EXPECT_EQ(LivePrograms(), 0);
    ASSERT_TRUE(context.makeCurrent());
}

TEST_F(PluginTest, ReleaseLeavesNoGLObjectBehind) {
    // The inner block ends the instance, then the target, then the input, all before the second
    // census.
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();
    {
        kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, nullptr);
        kfhost::Framebuffer target = kfhost::createFramebuffer(64, 36);
        auto instance = Instantiate();
        ASSERT_TRUE(instance);
        for (int frame = 0; frame < 3; ++frame) {
            instance->setTime(frame / 30.0);
            EXPECT_TRUE(instance->processFrame(input.asInput(), target.fbo));
        }
    }
    EXPECT_EQ(kfhost::takeGLObjectCensus(), before) << kfhost::takeGLObjectCensus().describe();
}

TEST_F(PluginTest, AFailedInitialisationLeavesNoGLObjectBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "the DLL links its own GL loader, out of reach of the test's failing link";
#endif
    // The instance is a temporary that is gone after this statement, so the baseline below does
    // not include it.
    ASSERT_TRUE(Instantiate()) << "loads the GL entry points, which happens once per process";
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();
    int failed = 0;
    // Each program the instance compiles fails in turn, until every one of them has.
    for (bool initialised = false; !initialised && failed < 40;) {
        // Lives for one pass and picks which link fails. If an instance links 8 programs, passes 1
        // to 8 each fail at the next one; the ninth has nothing left to fail, succeeds and ends
        // the loop with failed at 8.
        const kftest::FailingLink link(failed + 1);
        initialised = Instantiate() != nullptr;
        if (!initialised) {
            ++failed;
            EXPECT_EQ(kfhost::takeGLObjectCensus(), before)
                << "link " << failed << " failed: " << kfhost::takeGLObjectCensus().describe();
        }
    }
    EXPECT_GE(failed, 8) << "the main program and the framework's passes";
    // Reaching 40 would mean that the loop stopped at its cap and not because an instance
    // succeeded.
    EXPECT_LT(failed, 40);
}

TEST_F(PluginTest, ZeroSizeViewportIsRefused) {
    // Each side is zero in turn, so a check of only one of them would show.
    kfhost::HostInstance instance(library);
    EXPECT_FALSE(instance.instantiate(0, 36));
    EXPECT_FALSE(instance.instantiate(64, 0));
    auto good = Instantiate();
    ASSERT_TRUE(good);
    EXPECT_FALSE(good->resize(0, 0));
}

TEST_F(PluginTest, ForeignOrStaleInstancePointersFailWithoutHarmingOthers) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    int notAnInstance = 0;
    double seconds = 1.0;
    // 50 is a valid Density, so the write can fail only because of the instance pointer.
    ffgl::SetParameterStruct write{0, ffgl::uintResult(ffgl::floatBits(50.0f))};
    // Null is the easy case. The address of an int is readable memory that is no instance, so a
    // null check alone would not refuse it.
    for (void* bogus : {static_cast<void*>(nullptr), static_cast<void*>(&notAnInstance)}) {
        EXPECT_EQ(library.callPtr(ffgl::FF_SET_TIME, &seconds, bogus).UIntValue, ffgl::FF_FAIL);
        EXPECT_EQ(library.callPtr(ffgl::FF_SET_PARAMETER, &write, bogus).UIntValue, ffgl::FF_FAIL);
        EXPECT_EQ(library.callUInt(ffgl::FF_GET_PARAMETER, 0, bogus).UIntValue, ffgl::FF_FAIL);
        EXPECT_EQ(library.callUInt(ffgl::FF_DEINSTANTIATE_GL, 0, bogus).UIntValue, ffgl::FF_FAIL);
        EXPECT_EQ(library.callUInt(ffgl::FF_PROCESS_OPENGL, 0, bogus).UIntValue, ffgl::FF_FAIL);
    }
    void* stale = instance->handle();
    // Made before the first is released, so it cannot be given the freed address, which would turn
    // the stale pointer into a valid one.
    auto other = Instantiate();
    ASSERT_TRUE(other);
    ASSERT_TRUE(instance->deinstantiate());
    EXPECT_EQ(library.callUInt(ffgl::FF_DEINSTANTIATE_GL, 0, stale).UIntValue, ffgl::FF_FAIL);
    EXPECT_EQ(other->getParameter("Density"), 32.0f);
    // The reverse case: a live instance with a null argument must fail as well.
    EXPECT_EQ(library.callPtr(ffgl::FF_SET_TIME, nullptr, other->handle()).UIntValue, ffgl::FF_FAIL);
    EXPECT_EQ(library.callPtr(ffgl::FF_PROCESS_OPENGL, nullptr, other->handle()).UIntValue, ffgl::FF_FAIL);
}

TEST_F(PluginTest, FrameWithoutInputFailsAndDrawsNothing) {
    auto instance = Instantiate();
    ASSERT_TRUE(instance);
    kfhost::Framebuffer target = kfhost::createFramebuffer(64, 36);
    // A distinct colour in each channel, so that drawing or clearing by the refused frames would
    // show in the pixels.
    kfhost::clearFramebuffer(target, 0.25f, 0.5f, 0.75f, 1.0f);
    const auto before = kfhost::readPixelsRGBA8(target);
    EXPECT_FALSE(instance->processFrame(std::vector<kfhost::InputTexture>{}, target.fbo));
    // Announces one input but gives no list, so checking the count alone would not catch it.
    ffgl::ProcessOpenGLStruct nullList{1, nullptr, target.fbo};
    EXPECT_EQ(library.callPtr(ffgl::FF_PROCESS_OPENGL, &nullList, instance->handle()).UIntValue,
              ffgl::FF_FAIL);
    EXPECT_EQ(kfhost::readPixelsRGBA8(target), before);
}

TEST_F(PluginTest, InstantiationAndFramesLeaveTheHostStateAsItWasOnEveryPath) {
    // Each entry steers the frame down a different route through the effect. Option values are
    // element indexes, so Material 9 is "Sparks" and Scope 1 is "Person".
    const std::map<std::string, std::map<std::string, float>> paths = {
        {"direct", {}},
        {"scaled", {{"Render_Scale", 3.0f}}}, // "50%"
        {"debris", {{"Material", 9.0f}, {"Debris", 1.0f}}},
        {"person", {{"Scope", 1.0f}}}, // with the stabilised copy
    };
    kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, nullptr);
    kfhost::Framebuffer target = kfhost::createFramebuffer(64, 36);
    // What the plug-in saves and restores starts away from its default, so a restore to the default shows:
    // a viewport inside the target and host buffers on the copy bindings the context marks borrow.
    GLuint hostBuffers[2] = {};
    glGenBuffers(2, hostBuffers);
    for (const auto& [path, settings] : paths) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        // Spans 1 to 61 across and 2 to 35 up, inside the 64 by 36 target but unlike its full
        // size, so a viewport reset to the whole target is noticed.
        glViewport(1, 2, 60, 33);
        glBindBuffer(GL_COPY_READ_BUFFER, hostBuffers[0]);
        glBindBuffer(GL_COPY_WRITE_BUFFER, hostBuffers[1]);
        // Taken before instantiation and kept for the whole path, so a change made by any step
        // stays visible in later comparisons.
        const kfhost::GLStateSnapshot before = kfhost::captureGLState();
        auto instance = Instantiate();
        ASSERT_TRUE(instance);
        EXPECT_EQ(before.diff(kfhost::captureGLState()), "") << path << ", instantiation";
        for (const auto& [name, value] : settings)
            ASSERT_TRUE(instance->setParameter(name, value)) << name;
        for (int frame = 0; frame < 3; ++frame) {
            instance->setTime(frame / 30.0);
            // The false keeps the test host from binding the framebuffer itself, so the state
            // compared is the one set above.
            EXPECT_TRUE(instance->processFrame(input.asInput(), target.fbo, false)) << path;
            EXPECT_EQ(before.diff(kfhost::captureGLState()), "") << path << ", frame " << frame;
        }
        EXPECT_EQ(kfhost::drainGLErrors(), 0u) << path;
    }
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    glDeleteBuffers(2, hostBuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
