// A host drawing on two threads, each with its own context: while one thread makes an instance, switches
// its builds and releases it, the other's frames must not wait for it. A stand-in for a threaded driver
// holds every object check (glIs*) of the busy thread, as a threaded driver holds a query until its own
// thread has caught up; while one is held, the drawing thread must go on drawing. Whatever the plug-in
// shares between the threads must not be locked while its thread is in the driver.
#include "DriverCallCounter.h"
#include "HostSurface.h"

#include <kfhost/GLContext.h>
#include <kfhost/GLHelpers.h>
#include <kfhost/HostInstance.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kfhard::HostSurface;
using kfhost::HostInstance;
using kftest::DriverCallCounter;

// Long enough for several frames of the drawing thread on a busy machine.
constexpr auto kProgressWait = std::chrono::seconds(10);
constexpr int kFramesWhileHeld = 2;

// The busy thread: an instance made, drawn with one build and then another, and released. A neighbour
// lives through it, as in a host's set, so the programs stay built and the thread spends its time in
// the driver rather than in compiles.
void BusyHost(const kfhost::PluginLibrary& library, kfhost::GLContext& context, std::atomic<bool>& done) {
    ASSERT_TRUE(context.makeCurrent());
    DriverCallCounter::HoldObjectChecksOnThisThread(true);
    HostSurface surface;
    surface.Make(64, 36);
    {
        HostInstance instance(library);
        EXPECT_TRUE(instance.instantiate(64, 36));
        double t = 1.0;
        for (float studio : {0.0f, 0.8f}) {
            EXPECT_TRUE(instance.setParameter("Studio_3D", studio));
            EXPECT_TRUE(surface.Frame(instance, t += 1.0 / 30.0));
        }
        EXPECT_TRUE(instance.deinstantiate());
    }
    DriverCallCounter::HoldObjectChecksOnThisThread(false);
    surface = HostSurface{};
    kfhost::GLContext::releaseCurrent();
    done = true;
}

struct DrawnFrames {
    std::mutex lock;
    std::vector<double> milliseconds;

    size_t Count() {
        std::lock_guard<std::mutex> guard(lock);
        return milliseconds.size();
    }
};

// The drawing thread: small frames, each timed until the driver has finished it.
void DrawingHost(HostInstance& instance, HostSurface& surface, kfhost::GLContext& context,
                 const std::atomic<bool>& done, DrawnFrames& frames) {
    ASSERT_TRUE(context.makeCurrent());
    for (double t = 10.0; !done; t += 1.0 / 30.0) {
        const auto start = Clock::now();
        ASSERT_TRUE(surface.Frame(instance, t));
        glFinish();
        std::lock_guard<std::mutex> guard(frames.lock);
        frames.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    kfhost::GLContext::releaseCurrent();
}

bool FramesDrawnWhileHeld(DrawnFrames& frames) {
    const size_t before = frames.Count();
    for (const auto end = Clock::now() + kProgressWait; Clock::now() < end;) {
        if (frames.Count() >= before + kFramesWhileHeld)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(FrameStall, OneThreadsFramesDoNotWaitForAnotherThreadInTheDriver) {
    setenv("LP_NUM_THREADS", "0", 1); // each thread rasterizes its own draws
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    // The host makes its contexts before its threads start, as the making itself is not for two threads.
    kfhost::GLContext busyContext, drawingContext;
    ASSERT_TRUE(busyContext.ok() && drawingContext.ok()) << busyContext.error() << drawingContext.error();
    ASSERT_TRUE(busyContext.makeCurrent());
    HostInstance neighbour(library);
    ASSERT_TRUE(neighbour.instantiate(64, 36));
    ASSERT_TRUE(drawingContext.makeCurrent());
    HostSurface drawingSurface;
    drawingSurface.Make(64, 36);
    HostInstance drawing(library);
    ASSERT_TRUE(drawing.instantiate(64, 36));
    ASSERT_TRUE(drawingSurface.Frame(drawing, 1.0));
    kfhost::GLContext::releaseCurrent();

    DriverCallCounter driver; // after every context has loaded GLEW's pointers
    std::atomic<bool> busyDone{false}, drawingDone{false};
    DrawnFrames frames;
    std::thread drawingThread(
        [&] { DrawingHost(drawing, drawingSurface, drawingContext, drawingDone, frames); });
    std::thread busyThread([&] { BusyHost(library, busyContext, busyDone); });
    int holds = 0, stalls = 0;
    while (!busyDone) {
        if (!DriverCallCounter::WaitForAHeldCheck(std::chrono::milliseconds(50)))
            continue;
        ++holds;
        stalls += FramesDrawnWhileHeld(frames) ? 0 : 1;
        DriverCallCounter::LetTheHeldCheckGo();
    }
    busyThread.join();
    drawingDone = true;
    drawingThread.join();

    std::vector<double> sorted = frames.milliseconds;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_FALSE(sorted.empty());
    std::printf("busy thread held in the driver %d times; drawing thread: %zu frames, ordinary %.1f ms, "
                "worst %.1f ms\n",
                holds, sorted.size(), sorted[sorted.size() / 2], sorted.back());
    EXPECT_GT(holds, 0) << "the stand-in held no check";
    EXPECT_EQ(stalls, 0) << "the drawing thread stopped while the busy thread was in the driver, " << stalls
                         << " times of " << holds;

    ASSERT_TRUE(drawingContext.makeCurrent());
    EXPECT_TRUE(drawing.deinstantiate());
    ASSERT_TRUE(busyContext.makeCurrent());
    EXPECT_TRUE(neighbour.deinstantiate());
}

} // namespace
