// Hosts destroy contexts and make new ones while instances come and go: a name the plug-in made on one
// context must never reach another context's objects, and what a context's share group holds must not
// outlive the instance because its own context never came back.
#include "HostObjects.h"
#include "HostSurface.h"
#include "ReusedHandle.h"

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using kfhard::HostSurface;
using kfhost::GLContext;
using kfhost::HostInstance;

class ContextLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("FX_DEMO_CLOCK", "1", 1); // twins draw alike only when effect time is host time
        ASSERT_TRUE(library.ok()) << library.error();
    }

    // An instance with debris and a reduced render scale, so every kind of object it can make exists,
    // drawn a few frames on the current context.
    std::unique_ptr<HostInstance> DrawnInstance(HostSurface& surface, double from = 1.0) {
        auto instance = std::make_unique<HostInstance>(library);
        EXPECT_TRUE(instance->instantiate(surface.path.width, surface.path.height));
        EXPECT_TRUE(instance->setParameter("Material", 9.0f));
        EXPECT_TRUE(instance->setParameter("Debris", 1.0f));
        EXPECT_TRUE(instance->setParameter("Render_Scale", 3.0f));
        for (double t = from; t < from + 0.1; t += 1.0 / 30.0)
            EXPECT_TRUE(surface.Frame(*instance, t));
        return instance;
    }

    kfhost::PluginLibrary library{KF_PLUGIN_PATH};
};

// Enough host objects of each kind to cover every name the instance held on the destroyed context.
int PerKindCovering(const kfhost::GLObjectCensus& census) {
    return std::max({census.programs, census.textures, census.framebuffers, census.renderbuffers,
                     census.vertexArrays, census.buffers, census.queries}) +
           8;
}

// Released with another context current, its names wait; that context is destroyed and a new one gets
// its handle, of its own or sharing the destroyed context's group. The first call made there, of any code,
// must touch none of the host's objects, and an instance made there afterwards lives and goes beside them.
struct Newcomer {
    const char* name;
    bool sharesWithOwner;
};

const Newcomer kNewcomers[] = {{"OfItsOwn", false}, {"SharingTheDestroyedContextsGroup", true}};

class NewcomerAtTheHandle : public ContextLifetime, public ::testing::WithParamInterface<Newcomer> {};

TEST_P(NewcomerAtTheHandle, NamesLeftForTheDestroyedContextSpareTheHostsObjects) {
    GLContext other;
    ASSERT_TRUE(other.ok()) << other.error();
    GLContext::Options options;
    options.shareWith = GetParam().sharesWithOwner ? &other : nullptr;
    auto owner = std::make_unique<GLContext>(options);
    ASSERT_TRUE(owner->ok()) << owner->error();
    void* const ownerHandle = owner->handle();
    kfhost::GLObjectCensus held;
    {
        HostSurface surface;
        surface.Make(96, 54);
        auto instance = DrawnInstance(surface);
        held = kfhost::takeGLObjectCensus();
        ASSERT_TRUE(other.makeCurrent());
        EXPECT_TRUE(instance->deinstantiate());
        ASSERT_TRUE(owner->makeCurrent()); // the host's own surface goes on the context that made it
    }
    ASSERT_TRUE(other.makeCurrent());
    owner.reset();

    GLContext newcomer(options);
    ASSERT_TRUE(newcomer.ok()) << newcomer.error();
    const kfhost::GLObjectCensus empty = kfhost::takeGLObjectCensus();
    kfhard::ReusedHandle reused(newcomer.handle(), ownerHandle);
    ASSERT_EQ(kfhard::HandleSeenForCurrentContext(), ownerHandle);
    {
        kfhard::HostObjects hostObjects(PerKindCovering(held));
        EXPECT_GT(library.parameterCount(), 0u);
        EXPECT_EQ(hostObjects.Damage(), "");
        HostSurface surface;
        surface.Make(96, 54);
        auto instance = DrawnInstance(surface);
        EXPECT_TRUE(instance->deinstantiate());
        EXPECT_EQ(hostObjects.Damage(), "");
        EXPECT_EQ(kfhost::drainGLErrors(), 0u);
    }
    EXPECT_EQ(kfhost::takeGLObjectCensus(), empty) << kfhost::takeGLObjectCensus().describe();
}

INSTANTIATE_TEST_SUITE_P(Hosts, NewcomerAtTheHandle, ::testing::ValuesIn(kNewcomers),
                         [](const ::testing::TestParamInfo<Newcomer>& info) { return info.param.name; });

// The host destroys a context before releasing the instance drawn there, and a new context gets its
// handle. An instance made there must compile and draw with its own programs and targets, not with
// names cached for the destroyed context, and releasing the old instance there must touch nothing.
TEST_F(ContextLifetime, AnInstanceOnADestroyedContextLendsNothingToTheNewcomerAtItsHandle) {
    GLContext apart;
    auto owner = std::make_unique<GLContext>();
    ASSERT_TRUE(apart.ok() && owner->ok()) << apart.error() << owner->error();
    void* const ownerHandle = owner->handle();
    HostSurface orphanSurface;
    orphanSurface.Make(96, 54);
    auto orphan = DrawnInstance(orphanSurface);
    const kfhost::GLObjectCensus held = kfhost::takeGLObjectCensus();
    orphanSurface = HostSurface{};
    ASSERT_TRUE(apart.makeCurrent());
    owner.reset();

    HostSurface referenceSurface;
    referenceSurface.Make(96, 54);
    auto reference = DrawnInstance(referenceSurface);

    GLContext newcomer;
    ASSERT_TRUE(newcomer.ok()) << newcomer.error();
    const kfhost::GLObjectCensus empty = kfhost::takeGLObjectCensus();
    kfhard::ReusedHandle reused(newcomer.handle(), ownerHandle);
    ASSERT_EQ(kfhard::HandleSeenForCurrentContext(), ownerHandle);
    {
        kfhard::HostObjects hostObjects(PerKindCovering(held));
        HostSurface surface;
        surface.Make(96, 54);
        auto twin = DrawnInstance(surface);
        for (double t = 2.0; t < 2.2; t += 1.0 / 30.0) {
            ASSERT_TRUE(newcomer.makeCurrent() && surface.Frame(*twin, t));
            const std::vector<uint8_t> drawn = kfhost::readPixelsRGBA8(surface.output);
            ASSERT_TRUE(apart.makeCurrent() && referenceSurface.Frame(*reference, t));
            EXPECT_TRUE(drawn == kfhost::readPixelsRGBA8(referenceSurface.output))
                << "the newcomer's instance drew another picture at host time " << t;
        }
        ASSERT_TRUE(newcomer.makeCurrent());
        EXPECT_EQ(hostObjects.Damage(), "");
        EXPECT_TRUE(orphan->deinstantiate());
        EXPECT_EQ(hostObjects.Damage(), "");
        EXPECT_TRUE(twin->deinstantiate());
        EXPECT_EQ(hostObjects.Damage(), "");
        EXPECT_EQ(kfhost::drainGLErrors(), 0u);
    }
    EXPECT_EQ(kfhost::takeGLObjectCensus(), empty) << kfhost::takeGLObjectCensus().describe();
    ASSERT_TRUE(apart.makeCurrent());
    EXPECT_TRUE(reference->deinstantiate());
}

// An instance made on one of two sharing contexts; that context is destroyed. Its textures, buffers and
// programs belong to the share group the other context keeps alive, so they go from there.
struct SharedRelease {
    const char* name;
    bool ownerDestroyedFirst; // the host destroys the instance's context before releasing it
    bool sharingCurrent;      // at release: the sharing context, else none
};

const SharedRelease kSharedReleases[] = {
    {"ReleasedOnTheSharingContext", false, true},
    {"ReleasedWithNoContextThenDeinitialisedOnTheSharingContext", false, false},
    {"OwnerDestroyedFirstThenReleasedOnTheSharingContext", true, true},
};

class SharedGroup : public ContextLifetime, public ::testing::WithParamInterface<SharedRelease> {};

// The objects the current context sees, but framebuffers: Mesa keeps them in the share group, against the
// GL rule that makes them their own context's, so a destroyed context's framebuffers stay in sight there.
// Following the rule, the plug-in deletes them on no other context; they are the driver's to free.
kfhost::GLObjectCensus CensusButFramebuffers() {
    kfhost::GLObjectCensus census = kfhost::takeGLObjectCensus();
    census.framebuffers = 0;
    return census;
}

TEST_P(SharedGroup, ObjectsOfTheShareGroupGoFromTheContextThatOutlivesTheOwner) {
    const SharedRelease& release = GetParam();
    GLContext sharing;
    ASSERT_TRUE(sharing.ok()) << sharing.error();
    const kfhost::GLObjectCensus before = CensusButFramebuffers();
    GLContext::Options shared;
    shared.shareWith = &sharing;
    auto owner = std::make_unique<GLContext>(shared);
    ASSERT_TRUE(owner->ok()) << owner->error();
    std::unique_ptr<HostInstance> instance;
    {
        HostSurface surface;
        surface.Make(96, 54);
        instance = DrawnInstance(surface);
    }
    if (release.ownerDestroyedFirst) {
        ASSERT_TRUE(sharing.makeCurrent());
        owner.reset();
    }
    if (release.sharingCurrent)
        ASSERT_TRUE(sharing.makeCurrent());
    else
        GLContext::releaseCurrent();
    EXPECT_TRUE(instance->deinstantiate());
    owner.reset();
    ASSERT_TRUE(sharing.makeCurrent());
    if (release.sharingCurrent)
        EXPECT_GT(library.parameterCount(), 0u);
    else
        EXPECT_TRUE(library.deinitialise());
    EXPECT_EQ(kfhost::drainGLErrors(), 0u);
    EXPECT_EQ(CensusButFramebuffers(), before)
        << "after: " << CensusButFramebuffers().describe() << "\nbefore: " << before.describe();
}

INSTANTIATE_TEST_SUITE_P(Hosts, SharedGroup, ::testing::ValuesIn(kSharedReleases),
                         [](const ::testing::TestParamInfo<SharedRelease>& info) { return info.param.name; });

} // namespace
