// The program cache is shared by instances on every host thread. A thread whose driver is slow to
// answer (a compile, or a query that waits for the driver's own thread) must not hold up another
// thread that releases or builds a program meanwhile: the cache's lock is never held across a
// driver call. A stand-in holds every object check (glIs*) of one thread until it is let go.
#include "DriverCallCounter.h"
#include "gl/Loader.h"
#include "gl/ProgramCache.h"

#include <kfhost/GLContext.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using kftest::DriverCallCounter;

const std::string kVertex = "#version 410 core\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";

std::string Fragment(float value) {
    return "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(" + std::to_string(value) + "); }\n";
}

TEST(ProgramCacheThreads, AThreadHeldInTheDriverHoldsUpNoOtherThreadsBuildOrRelease) {
    kfhost::GLContext held, other;
    ASSERT_TRUE(held.ok() && other.ok()) << held.error() << other.error();
    ASSERT_TRUE(held.makeCurrent());
    ASSERT_TRUE(kf::gl::LoadEntryPointsOnce());
    const kf::gl::AcquiredProgram shared = kf::gl::AcquireProgram(kVertex, Fragment(0.25f));
    ASSERT_TRUE(other.makeCurrent());
    const kf::gl::AcquiredProgram released = kf::gl::AcquireProgram(kVertex, Fragment(0.5f));
    ASSERT_TRUE(shared.name && released.name);
    kfhost::GLContext::releaseCurrent();

    DriverCallCounter driver;
    std::atomic<bool> heldDone{false};
    // Finding the shared program, this thread checks that it is still one: the check is held.
    std::thread heldThread([&] {
        ASSERT_TRUE(held.makeCurrent());
        {
            const kf::gl::HostCall call; // the context is recognised once, here
            kf::gl::ReleaseProgram(shared.context, kf::gl::AcquireProgram(kVertex, Fragment(0.25f)).name);
            DriverCallCounter::HoldObjectChecksOnThisThread(true);
            const kf::gl::AcquiredProgram again = kf::gl::AcquireProgram(kVertex, Fragment(0.25f));
            DriverCallCounter::HoldObjectChecksOnThisThread(false);
            EXPECT_EQ(again.name, shared.name);
            kf::gl::ReleaseProgram(again.context, again.name);
        }
        kf::gl::ReleaseProgram(shared.context, shared.name);
        kfhost::GLContext::releaseCurrent();
        heldDone = true;
    });
    ASSERT_TRUE(DriverCallCounter::WaitForAHeldCheck(std::chrono::seconds(10)));

    std::future<bool> otherThread = std::async(std::launch::async, [&] {
        if (!other.makeCurrent())
            return false;
        kf::gl::ReleaseProgram(released.context, released.name);
        const kf::gl::AcquiredProgram built = kf::gl::AcquireProgram(kVertex, Fragment(0.75f));
        kf::gl::ReleaseProgram(built.context, built.name);
        kfhost::GLContext::releaseCurrent();
        return built.name != 0;
    });
    const bool finished = otherThread.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    while (!heldDone) // every later check of the held thread is held as well
        if (DriverCallCounter::WaitForAHeldCheck(std::chrono::milliseconds(50)))
            DriverCallCounter::LetTheHeldCheckGo();
    heldThread.join();
    EXPECT_TRUE(finished) << "the other thread waited for the held one";
    EXPECT_TRUE(otherThread.get());
}

} // namespace
