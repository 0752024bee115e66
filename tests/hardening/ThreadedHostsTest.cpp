// Two host threads, each drawing on its own context at the same moment. Instances come and go, are
// resized, and switch the debris and the render scale, so the target pool, the shared programs, the
// bookkeeping of GL names and the diagnostics are used from both threads at once. scripts/tsan-test.sh
// runs this under ThreadSanitizer, which reports any access to shared state that no lock orders. Each
// thread's frames are held against a replay of the same calls on one thread, frame by frame: an instance
// that drew into the other thread's objects, or state that one instance's frames move for all of them (a
// frame clock), would show there. The threads play different parts at different times, so an
// object of one context is not a twin of the same number on the other.
#include "HostSurface.h"

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/PluginLibrary.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kfhard::HostSurface;
using kfhost::HostInstance;

constexpr int kFramesPerThread = 1500;
constexpr int kFramesPerInstance = 24;
// The second thread starts this far into the first one's plan: other sizes, looks and host times.
constexpr int kSecondThreadAhead = 7 * kFramesPerInstance + 2;
constexpr double kSecondThreadLater = 100.0;
// Pictures many times wider than high: the analysis fields are 480 texels across and as high as the
// picture's aspect asks, at least 16, so these cost the least per frame. The third has another aspect.
constexpr std::array<std::array<uint32_t, 2>, 3> kSizes{{{64, 2}, {96, 3}, {48, 2}}};

// Debris on and off every few frames, the render scale through all four steps, the material with each
// instance: every switch acquires or releases pool targets and builds what it first needs.
std::string Restyle(HostInstance& instance, int frame) {
    const bool ok = instance.setParameter("Debris", (frame / 3) % 2 ? 1.0f : 0.0f) &&
                    instance.setParameter("Render_Scale", static_cast<float>((frame / 5) % 4)) &&
                    instance.setParameter("Material", static_cast<float>((frame / kFramesPerInstance) % 12));
    return ok ? "" : "a parameter was refused";
}

using Frames = std::vector<std::vector<uint8_t>>;

// Every frame of every instance's life and of the neighbour, with the plan's frame and the host time each
// life started from.
struct ThreadPictures {
    std::vector<int> lifeFirsts;
    std::vector<double> lifeStarts;
    std::vector<Frames> lives;
    std::vector<double> neighbourTimes;
    Frames neighbour;
    std::string leftBehind; // a GL error or objects the run left, empty when none
};

// Empty when the replay drew every frame alike.
std::string FirstDifference(const Frames& drawn, const Frames& replayed) {
    if (drawn.size() != replayed.size())
        return std::to_string(replayed.size()) + " frames replayed of " + std::to_string(drawn.size());
    for (size_t frame = 0; frame < drawn.size(); ++frame)
        if (drawn[frame] != replayed[frame])
            return "frame " + std::to_string(frame) + " of " + std::to_string(drawn.size()) + " differs first";
    return "";
}

// One instance's life from frame `first` of the plan: made at one size, drawn, resized to the next,
// drawn, released; its frames go to `frames`.
std::string InstanceLife(const kfhost::PluginLibrary& library, int first, double& t, Frames& frames) {
    const auto& size = kSizes[static_cast<size_t>(first) % kSizes.size()];
    HostSurface surface;
    surface.Make(size[0], size[1]);
    HostInstance instance(library);
    if (!instance.instantiate(size[0], size[1]))
        return "instantiation failed at frame " + std::to_string(first);
    for (int frame = first; frame < first + kFramesPerInstance; ++frame) {
        if (frame == first + kFramesPerInstance / 2) {
            const auto& next = kSizes[static_cast<size_t>(first + 1) % kSizes.size()];
            surface.Make(next[0], next[1]);
            if (!instance.resize(next[0], next[1]))
                return "resize refused at frame " + std::to_string(frame);
        }
        if (const std::string refused = Restyle(instance, frame); !refused.empty())
            return refused;
        if (!surface.Frame(instance, t += 1.0 / 60.0))
            return "frame " + std::to_string(frame) + " failed";
        frames.push_back(kfhost::readPixelsRGBA8(surface.output));
    }
    return instance.deinstantiate() ? "" : "release failed at frame " + std::to_string(first);
}

// The neighbour that lives through a thread's run: 64 x 2 with debris.
std::string StartNeighbour(HostInstance& neighbour, HostSurface& surface) {
    surface.Make(64, 2);
    return neighbour.instantiate(64, 2) && neighbour.setParameter("Debris", 1.0f)
               ? ""
               : "the neighbour's instantiation failed";
}

// A host thread's whole run on its own context; what went wrong, empty when nothing did.
std::string HostThread(const kfhost::PluginLibrary& library, kfhost::GLContext& context, int thread,
                       ThreadPictures& pictures) {
    if (!context.makeCurrent())
        return context.error();
    const kfhost::GLObjectCensus empty = kfhost::takeGLObjectCensus();
    double t = 1.0 + thread * kSecondThreadLater;
    {
        // A neighbour with debris that lives through the run, as in a host's set, keeps the programs
        // compiled, so the instances that come and go beside it cost frames rather than compiles.
        HostSurface neighbourSurface;
        HostInstance neighbour(library);
        if (std::string failure = StartNeighbour(neighbour, neighbourSurface); !failure.empty())
            return failure;
        for (int frame = 0; frame < kFramesPerThread; frame += kFramesPerInstance) {
            const int first = frame + thread * kSecondThreadAhead;
            pictures.lifeFirsts.push_back(first);
            pictures.lifeStarts.push_back(t);
            pictures.lives.emplace_back();
            if (std::string failure = InstanceLife(library, first, t, pictures.lives.back()); !failure.empty())
                return failure;
            pictures.neighbourTimes.push_back(t);
            if (!neighbourSurface.Frame(neighbour, t))
                return "the neighbour's frame failed at frame " + std::to_string(frame);
            pictures.neighbour.push_back(kfhost::readPixelsRGBA8(neighbourSurface.output));
        }
        if (!neighbour.deinstantiate())
            return "the neighbour's release failed";
    }
    // Told apart from a failed run, so that what the frames drew is still held against the replay.
    const uint32_t error = kfhost::drainGLErrors();
    const kfhost::GLObjectCensus left = kfhost::takeGLObjectCensus();
    kfhost::GLContext::releaseCurrent();
    if (error)
        pictures.leftBehind = "GL error " + std::to_string(error) + "; ";
    if (left != empty)
        pictures.leftBehind += "objects left: " + left.describe() + "; before: " + empty.describe();
    return "";
}

// Some of a thread's instance lives and its neighbour's whole run again, alone on the current context;
// every frame must be the one the thread drew.
void ExpectReplayDrawsAlike(const kfhost::PluginLibrary& library, const ThreadPictures& pictures, int thread) {
    ASSERT_FALSE(pictures.lives.empty());
    const size_t last = pictures.lives.size() - 1;
    for (size_t life : {size_t(0), last / 2, last}) {
        double t = pictures.lifeStarts[life];
        Frames replayed;
        ASSERT_EQ(InstanceLife(library, pictures.lifeFirsts[life], t, replayed), "");
        EXPECT_EQ(FirstDifference(pictures.lives[life], replayed), "") << "thread " << thread << ", life " << life;
    }
    HostSurface surface;
    HostInstance neighbour(library);
    ASSERT_EQ(StartNeighbour(neighbour, surface), "");
    Frames replayed;
    for (double t : pictures.neighbourTimes) {
        ASSERT_TRUE(surface.Frame(neighbour, t));
        replayed.push_back(kfhost::readPixelsRGBA8(surface.output));
    }
    EXPECT_EQ(FirstDifference(pictures.neighbour, replayed), "") << "thread " << thread << "'s neighbour";
    EXPECT_TRUE(neighbour.deinstantiate());
}

// Mesa 22.3's llvmpipe now and then crashes inside a draw, an upload or a read-back when two threads
// work on two contexts of one display at once, with no plug-in code on either thread: a loop of small
// draws, texture uploads and read-backs on two threads alone crashes about one run in ten, and never
// in forty when the contexts are on two displays, which share no driver screen. So where the first
// context is llvmpipe's, the second is made on the display of the software device, the same driver
// behind a display of its own; elsewhere it is made as the first was.
kfhost::GLContext::Options OptionsBesideLlvmpipe(const kfhost::GLContext& first) {
    kfhost::GLContext::Options options;
    if (first.rendererString().find("llvmpipe") == std::string::npos)
        return options;
    for (const kfhost::GLDevice& device : kfhost::listGLDevices())
        if (device.software)
            options.device = device.index;
    return options;
}

struct Diagnostics {
    const char* name;
    bool on; // pass timing and the performance log, both switched on before the library loads
};

const Diagnostics kDiagnostics[] = {{"DiagnosticsOff", false}, {"PassTimingAndPerfLogOn", true}};

class ThreadedHosts : public ::testing::TestWithParam<Diagnostics> {};

TEST_P(ThreadedHosts, TwoThreadsEachOnItsOwnContextDrawAtOnce) {
    if (GetParam().on) {
        const std::filesystem::path documents =
            std::filesystem::path(testing::TempDir()) / ("threaded-" + std::to_string(getpid()));
        std::filesystem::create_directories(documents / "KervFX");
        setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
        setenv("FX_PASS_TIMES", "1", 1);
        setenv("FX_PERF", "1", 1);
    }
    // llvmpipe's rasterizer threads would only add load beside the two host threads; each thread
    // rasterizes its own draws, and the plug-in's calls still overlap.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("FX_DEMO_CLOCK", "1", 1); // a replay draws alike only when effect time is host time
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    // The host makes its contexts before its threads start, as the making itself is not for two threads.
    kfhost::GLContext firstContext;
    ASSERT_TRUE(firstContext.ok()) << firstContext.error();
    kfhost::GLContext secondContext(OptionsBesideLlvmpipe(firstContext));
    ASSERT_TRUE(secondContext.ok()) << secondContext.error();
    const std::array<kfhost::GLContext*, 2> contexts{&firstContext, &secondContext};
    kfhost::GLContext::releaseCurrent();
    std::array<std::string, 2> failures;
    std::array<ThreadPictures, 2> pictures;
    std::thread first([&] { failures[0] = HostThread(library, *contexts[0], 0, pictures[0]); });
    std::thread second([&] { failures[1] = HostThread(library, *contexts[1], 1, pictures[1]); });
    first.join();
    second.join();
    ASSERT_EQ(failures[0], "");
    ASSERT_EQ(failures[1], "");
    ASSERT_TRUE(contexts[0]->makeCurrent());
    for (int thread = 0; thread < 2; ++thread) {
        EXPECT_EQ(pictures[thread].leftBehind, "") << "thread " << thread;
        ExpectReplayDrawsAlike(library, pictures[thread], thread);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ThreadedHosts, ::testing::ValuesIn(kDiagnostics),
                         [](const ::testing::TestParamInfo<Diagnostics>& info) { return info.param.name; });

} // namespace
