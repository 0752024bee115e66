// A long life of many instances: every lifecycle gives back every GL object of every kind and every heap
// block, the process's resident memory stops growing, and instances on two contexts resized every few frames
// stay apart.
#include "HostSurface.h"

#include <DriverCallCounter.h>

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/PluginLibrary.h>
#include <kfhost/ResidentMemory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing there; its leak
// check at exit takes the place of this one.
constexpr bool kResidentMemoryMeaningful = false;
#else
constexpr bool kResidentMemoryMeaningful = true;
#endif

// Growth allowed over the second half of a run: allocator and driver caches settle in steps.
constexpr uint64_t kResidentSlack = 4u << 20;

constexpr int kMaterials = 12;
constexpr int kRenderScales = 4;
constexpr std::array<std::array<uint32_t, 2>, 4> kSizes{{{64, 36}, {160, 90}, {96, 54}, {64, 64}}};
// Every size, material and render scale has come round once in this many cycles.
constexpr int kPeriod = kMaterials * kRenderScales;
static_assert(kPeriod % int(kSizes.size()) == 0);

// The sanitizer build runs fewer cycles (KF_STRESS_DEFAULT_CYCLES); KF_STRESS_CYCLES sets any count.
#ifndef KF_STRESS_DEFAULT_CYCLES
#define KF_STRESS_DEFAULT_CYCLES 1000
#endif
int Cycles() {
    const char* cycles = std::getenv("KF_STRESS_CYCLES");
    return cycles ? std::max(2, std::atoi(cycles)) : KF_STRESS_DEFAULT_CYCLES;
}

uint64_t Resident() {
    return kfhost::residentMemoryBytes().value_or(0);
}

// Resident memory swings by ten megabytes and more from one cycle to the next as the allocator and the
// driver's caches take and give back memory, so two single readings say little: a leak shows as a rising
// high-water mark. The peak over the second half of a run is held against the peak over the quarter before.
class ResidentPeaks {
public:
    void Sample(int step, int steps) {
        if (step < steps / 4)
            return;
        uint64_t& peak = step < steps / 2 ? before_ : after_;
        peak = std::max(peak, Resident());
    }
    void ExpectNoGrowth() const {
        if (kResidentMemoryMeaningful) {
            EXPECT_LE(after_, before_ + kResidentSlack)
                << "resident memory's peak rose by " << (after_ - before_) / 1024
                << " KiB over the second half";
        }
    }

private:
    uint64_t before_ = 0, after_ = 0;
};

// Resident memory sees a leak of a few kilobytes a cycle at best; the heap blocks made through C++ new and
// not given back are counted exactly. They are read at the end of every period of configurations: the first
// fills the plug-in's and the driver's caches, and from then on no period may end holding more blocks than
// the one before.
class HeapBlocksPerPeriod {
public:
    // After the plug-in's first instantiation, which sets up the driver's entry points the counter hooks.
    void Start(int cycles) {
        ends_.reserve(size_t(cycles / kPeriod));
        counter_ = std::make_unique<kftest::DriverCallCounter>();
        counter_->Start();
    }
    void Sample(int cycle) {
        if ((cycle + 1) % kPeriod == 0)
            ends_.push_back(counter_->NetAllocations());
    }
    void ExpectNoGrowth() const {
        for (size_t period = 1; period < ends_.size(); ++period)
            EXPECT_LE(ends_[period], ends_[period - 1])
                << "period " << period << " of " << kPeriod << " cycles ends holding "
                << ends_[period] - ends_[period - 1] << " heap blocks more than the one before";
    }

private:
    std::unique_ptr<kftest::DriverCallCounter> counter_;
    std::vector<int> ends_;
};

class Stress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.ok()) << library.error();
        setenv("FX_DEMO_CLOCK", "1", 1); // twins render alike only when effect time follows host time
    }

    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

void SetLook(kfhost::HostInstance& instance, int material, int renderScale) {
    ASSERT_TRUE(instance.setParameter("Material", static_cast<float>(material)));
    ASSERT_TRUE(instance.setParameter("Debris", 1.0f));
    ASSERT_TRUE(instance.setParameter("Render_Scale", static_cast<float>(renderScale)));
}

// The neighbour's frames, drawn at `times` beside a thousand lifecycles, are the ones its twin draws at the
// same times alone: nothing another instance did or gave back reached it. The first frame that differs says
// after which lifecycles it began.
void ExpectTwinDrawsAlike(const kfhost::PluginLibrary& library,
                          const std::vector<std::vector<uint8_t>>& neighbourFrames, const std::vector<double>& times) {
    kfhard::HostSurface surface;
    surface.Make(64, 36);
    kfhost::HostInstance twin(library);
    ASSERT_TRUE(twin.instantiate(64, 36));
    SetLook(twin, 9, 3);
    ASSERT_EQ(neighbourFrames.size(), times.size());
    for (size_t frame = 0; frame < times.size(); ++frame) {
        ASSERT_TRUE(surface.Frame(twin, times[frame]));
        if (kfhost::readPixelsRGBA8(surface.output) != neighbourFrames[frame]) {
            ADD_FAILURE() << "the long-lived neighbour no longer draws what its twin draws, from its frame "
                          << frame << " of " << times.size() << " at host time " << times[frame];
            break;
        }
    }
    EXPECT_TRUE(twin.deinstantiate());
}

TEST_F(Stress, ThousandLifecyclesGiveBackEveryObjectAndStopGrowing) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    const kfhost::GLObjectCensus empty = kfhost::takeGLObjectCensus();
    {
        std::array<kfhard::HostSurface, kSizes.size()> surfaces;
        for (size_t i = 0; i < kSizes.size(); ++i)
            surfaces[i].Make(kSizes[i][0], kSizes[i][1]);
        // A long-lived neighbour keeps the shared programs compiled, as in a host's set, and must keep
        // working while a thousand instances come and go beside it.
        kfhost::HostInstance neighbour(library);
        ASSERT_TRUE(neighbour.instantiate(64, 36));
        SetLook(neighbour, 9, 3);
        // Made whole before the heap count starts, so keeping the frames adds no block to any period.
        const int cycles = Cycles();
        std::vector<double> neighbourTimes;
        const size_t pictureBytes = size_t(surfaces[0].output.width) * surfaces[0].output.height * 4;
        std::vector<std::vector<uint8_t>> neighbourFrames(size_t(cycles / 100 + 3),
                                                          std::vector<uint8_t>(pictureBytes));
        const auto neighbourFrame = [&](double at) {
            const bool drawn = surfaces[0].Frame(neighbour, at);
            const std::vector<uint8_t> picture = kfhost::readPixelsRGBA8(surfaces[0].output);
            neighbourFrames.at(neighbourTimes.size()).assign(picture.begin(), picture.end());
            neighbourTimes.push_back(at);
            return drawn;
        };
        neighbourTimes.reserve(neighbourFrames.size());
        ASSERT_TRUE(neighbourFrame(0.5));
        const kfhost::GLObjectCensus settled = kfhost::takeGLObjectCensus();

        ResidentPeaks resident;
        HeapBlocksPerPeriod heap;
        heap.Start(cycles);
        double t = 1.0;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            kfhard::HostSurface& surface = surfaces[static_cast<size_t>(cycle) % surfaces.size()];
            kfhost::HostInstance instance(library);
            ASSERT_TRUE(instance.instantiate(surface.path.width, surface.path.height)) << "cycle " << cycle;
            SetLook(instance, cycle % kMaterials, (cycle / kMaterials) % kRenderScales);
            for (int frame = 0; frame < 2; ++frame)
                ASSERT_TRUE(surface.Frame(instance, t += 1.0 / 60.0)) << "cycle " << cycle;
            ASSERT_TRUE(instance.deinstantiate()) << "cycle " << cycle;
            if (cycle % 100 == 0) {
                ASSERT_TRUE(neighbourFrame(t)) << "the neighbour stopped at cycle " << cycle;
            }
            resident.Sample(cycle, cycles);
            heap.Sample(cycle);
        }
        ASSERT_TRUE(neighbourFrame(t += 1.0 / 60.0));
        neighbourFrames.resize(neighbourTimes.size());
        ExpectTwinDrawsAlike(library, neighbourFrames, neighbourTimes);
        EXPECT_EQ(kfhost::takeGLObjectCensus(), settled)
            << "after the cycles: " << kfhost::takeGLObjectCensus().describe()
            << "\nbefore: " << settled.describe();
        resident.ExpectNoGrowth();
        heap.ExpectNoGrowth();
    }
    EXPECT_EQ(kfhost::takeGLObjectCensus(), empty) << kfhost::takeGLObjectCensus().describe();
}

// One instance's plan: its context, its look, and the sizes it is resized through.
struct Plan {
    int context;
    int material;
    int renderScale;
    std::array<std::array<uint32_t, 2>, 3> sizes;
};

// Instances 0 and 1 are twins on different contexts; their neighbours on each context differ, so
// anything one instance's work leaks into another's would make the twins' pictures differ.
constexpr std::array<Plan, 8> kPlans{{
    {0, 9, 3, {{{64, 36}, {160, 90}, {96, 54}}}},
    {1, 9, 3, {{{64, 36}, {160, 90}, {96, 54}}}},
    {0, 0, 3, {{{160, 90}, {64, 36}, {96, 54}}}},
    {0, 5, 2, {{{64, 36}, {96, 54}, {160, 90}}}},
    {0, 0, 1, {{{96, 54}, {64, 36}, {64, 36}}}},
    {1, 3, 3, {{{96, 54}, {96, 54}, {64, 36}}}},
    {1, 0, 0, {{{160, 90}, {160, 90}, {64, 36}}}},
    {1, 11, 2, {{{64, 36}, {160, 90}, {160, 90}}}},
}};

TEST_F(Stress, EightInstancesOnTwoContextsInterleavedWithResizes) {
    std::array<std::unique_ptr<kfhost::GLContext>, 2> contexts;
    std::array<kfhost::GLObjectCensus, 2> empty;
    for (size_t c = 0; c < contexts.size(); ++c) {
        contexts[c] = std::make_unique<kfhost::GLContext>();
        ASSERT_TRUE(contexts[c]->ok()) << contexts[c]->error();
        empty[c] = kfhost::takeGLObjectCensus();
    }
    {
        std::array<kfhard::HostSurface, kPlans.size()> surfaces;
        std::vector<std::unique_ptr<kfhost::HostInstance>> instances;
        for (size_t i = 0; i < kPlans.size(); ++i) {
            const Plan& plan = kPlans[i];
            ASSERT_TRUE(contexts[plan.context]->makeCurrent());
            surfaces[i].Make(plan.sizes[0][0], plan.sizes[0][1]);
            instances.push_back(std::make_unique<kfhost::HostInstance>(library));
            ASSERT_TRUE(instances.back()->instantiate(plan.sizes[0][0], plan.sizes[0][1]));
            SetLook(*instances.back(), plan.material, plan.renderScale);
        }
        constexpr int kFrames = 48, kFramesPerSize = 4;
        ResidentPeaks resident;
        for (int frame = 0; frame < kFrames; ++frame) {
            const double t = 2.0 + frame / 60.0;
            for (size_t i = 0; i < kPlans.size(); ++i) {
                const Plan& plan = kPlans[i];
                ASSERT_TRUE(contexts[plan.context]->makeCurrent());
                if (frame % kFramesPerSize == 0 && frame > 0) {
                    const auto& size =
                        plan.sizes[static_cast<size_t>(frame / kFramesPerSize) % plan.sizes.size()];
                    surfaces[i].Make(size[0], size[1]);
                    ASSERT_TRUE(instances[i]->resize(size[0], size[1]));
                }
                ASSERT_TRUE(surfaces[i].Frame(*instances[i], t)) << "instance " << i << ", frame " << frame;
            }
            resident.Sample(frame, kFrames);
        }
        resident.ExpectNoGrowth();
        ASSERT_TRUE(contexts[0]->makeCurrent());
        const std::vector<uint8_t> first = kfhost::readPixelsRGBA8(surfaces[0].output);
        ASSERT_TRUE(contexts[1]->makeCurrent());
        const std::vector<uint8_t> twin = kfhost::readPixelsRGBA8(surfaces[1].output);
        EXPECT_TRUE(first == twin) << "twins on two contexts drew different pictures";
        for (size_t i = 0; i < kPlans.size(); ++i) {
            ASSERT_TRUE(contexts[kPlans[i].context]->makeCurrent());
            EXPECT_TRUE(instances[i]->deinstantiate());
            surfaces[i] = kfhard::HostSurface{};
        }
    }
    for (size_t c = 0; c < contexts.size(); ++c) {
        ASSERT_TRUE(contexts[c]->makeCurrent());
        EXPECT_EQ(kfhost::takeGLObjectCensus(), empty[c])
            << "context " << c << ": " << kfhost::takeGLObjectCensus().describe()
            << "\nbefore: " << empty[c].describe();
    }
}

} // namespace
