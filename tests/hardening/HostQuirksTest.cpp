// Quirks of hosts seen in the wild, one row each: the plug-in must survive every one, keep drawing the
// picture it would draw for a well-behaved host, and give back every GL object.
#include "HostProgram.h"
#include "HostSurface.h"
#include "PictureCheck.h"
#include "Records.h"

#include <kfhost/GLCensus.h>
#include <kfhost/GLContext.h>
#include <kfhost/GLState.h>
#include <kfhost/PluginLibrary.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using kfhard::HostSurface;
using kfhost::HostInstance;

struct Rig {
    kfhost::PluginLibrary& library;
    kfhost::GLContext& context;

    std::unique_ptr<HostInstance> Instance(const HostSurface& surface) {
        auto instance = std::make_unique<HostInstance>(library);
        EXPECT_TRUE(instance->instantiate(surface.path.width, surface.path.height));
        return instance;
    }
};

// The same look for both instances of a pair: debris and a reduced scale, so every kind of target exists.
void SetLook(HostInstance& instance) {
    EXPECT_TRUE(instance.setParameter("Density", 150.0f));
    EXPECT_TRUE(instance.setParameter("Material", 9.0f));
    EXPECT_TRUE(instance.setParameter("Debris", 1.0f));
    EXPECT_TRUE(instance.setParameter("Render_Scale", 3.0f));
}

std::vector<uint8_t> Pixels(const HostSurface& surface) {
    return kfhost::readPixelsRGBA8(surface.output);
}

void ParametersSetWithNoContextCurrent(Rig& rig) {
    HostSurface quirky, plain;
    quirky.Make(96, 54);
    plain.Make(96, 54);
    auto withoutContext = rig.Instance(quirky), withContext = rig.Instance(plain);
    ASSERT_TRUE(quirky.Frame(*withoutContext, 1.0) && plain.Frame(*withContext, 1.0));
    kfhost::GLContext::releaseCurrent();
    SetLook(*withoutContext);
    EXPECT_TRUE(withoutContext->getParameter("Material").has_value());
    EXPECT_TRUE(withoutContext->displayText(0).has_value());
    EXPECT_TRUE(withoutContext->setBeatInfo(128.0f, 0.25f));
    ASSERT_TRUE(rig.context.makeCurrent());
    SetLook(*withContext);
    EXPECT_TRUE(withContext->setBeatInfo(128.0f, 0.25f));
    for (double t = 1.1; t < 1.5; t += 0.1) {
        ASSERT_TRUE(quirky.Frame(*withoutContext, t) && plain.Frame(*withContext, t));
        EXPECT_TRUE(Pixels(quirky) == Pixels(plain)) << "at host time " << t;
    }
}

// The instance is made and drawn on one context and released on another of the same share group, where
// another instance lives: that one must keep drawing what it would have drawn, and the released one's
// objects go with the host's next call that brings the context that made them.
void DeinstantiatedOnAnotherContext(Rig& rig) {
    kfhost::GLContext::Options sharing;
    sharing.shareWith = &rig.context;
    kfhost::GLContext other(sharing), apart;
    ASSERT_TRUE(other.ok() && apart.ok());
    HostSurface stay, reference, moved;
    ASSERT_TRUE(other.makeCurrent());
    stay.Make(96, 54);
    auto staying = rig.Instance(stay);
    SetLook(*staying);
    ASSERT_TRUE(apart.makeCurrent());
    reference.Make(96, 54);
    auto referenceInstance = rig.Instance(reference);
    SetLook(*referenceInstance);
    ASSERT_TRUE(rig.context.makeCurrent());
    moved.Make(96, 54);
    auto movedInstance = rig.Instance(moved);
    SetLook(*movedInstance);
    for (double t = 1.0; t < 1.2; t += 1.0 / 60.0) {
        ASSERT_TRUE(rig.context.makeCurrent() && moved.Frame(*movedInstance, t));
        ASSERT_TRUE(other.makeCurrent() && stay.Frame(*staying, t));
        ASSERT_TRUE(apart.makeCurrent() && reference.Frame(*referenceInstance, t));
    }
    ASSERT_TRUE(other.makeCurrent());
    EXPECT_TRUE(movedInstance->deinstantiate());
    for (double t = 1.2; t < 1.3; t += 1.0 / 60.0) {
        ASSERT_TRUE(other.makeCurrent() && stay.Frame(*staying, t));
        ASSERT_TRUE(apart.makeCurrent() && reference.Frame(*referenceInstance, t));
        const std::vector<uint8_t> expected = Pixels(reference);
        ASSERT_TRUE(other.makeCurrent());
        EXPECT_TRUE(Pixels(stay) == expected)
            << "the instance left on the other context drew another picture";
    }
    EXPECT_TRUE(staying->deinstantiate());
    stay = HostSurface{};
    ASSERT_TRUE(apart.makeCurrent());
    EXPECT_TRUE(referenceInstance->deinstantiate());
    reference = HostSurface{};
    ASSERT_TRUE(rig.context.makeCurrent());
    EXPECT_TRUE(rig.library.deinitialise());
}

// Down to one pixel and up to 4K, on the same instance, with a real framebuffer each time: at every size
// the picture is the one an instance made at that size draws from the same frames.
void ResizedTinyThenHuge(Rig& rig) {
    HostSurface surface, fresh;
    surface.Make(64, 36);
    auto instance = rig.Instance(surface);
    SetLook(*instance);
    double t = 1.0;
    // A 4K frame costs seconds on a CPU driver, so the huge size gets one frame.
    const uint32_t sizes[][3] = {{64, 36, 2}, {1, 1, 2}, {2, 1, 2}, {3840, 2160, 1}, {1, 1, 2}, {64, 36, 2}};
    for (const auto& size : sizes) {
        surface.Make(size[0], size[1]);
        fresh.Make(size[0], size[1]);
        ASSERT_TRUE(instance->resize(size[0], size[1]));
        auto made = rig.Instance(fresh);
        SetLook(*made);
        for (uint32_t frame = 0; frame < size[2]; ++frame) {
            t += 1.0 / 60.0;
            ASSERT_TRUE(surface.Frame(*instance, t)) << size[0] << " x " << size[1];
            ASSERT_TRUE(fresh.Frame(*made, t)) << size[0] << " x " << size[1];
        }
        const kftest::PictureDifference difference = kftest::ComparePictures(Pixels(surface), Pixels(fresh));
        EXPECT_EQ(difference.differing, 0) << size[0] << " x " << size[1] << ": largest difference "
                                           << difference.largest << "/255 from an instance made at that size";
        EXPECT_TRUE(made->deinstantiate());
    }
}

// Strands over a float framebuffer, from a run of host times; the picture must stay finite, and once
// time runs forward again the strands must follow the square.
void ExpectSaneAfterTimes(Rig& rig, const std::vector<double>& times) {
    HostSurface surface;
    surface.Make(96, 54, GL_RGBA32F);
    auto instance = rig.Instance(surface);
    for (double t : times) {
        if (t >= 0.0)
            ASSERT_TRUE(surface.Frame(*instance, t));
        else
            ASSERT_TRUE(instance->processFrame(surface.input.asInput(), surface.output.fbo));
        EXPECT_TRUE(
            kfhard::InspectPicture(kfhost::readPixelsRGBA32F(surface.output), surface.path, t).finite);
    }
    double t = times.back() > 0.0 ? times.back() : 0.0;
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE(surface.Frame(*instance, t += 1.0 / 30.0));
    const kfhard::PictureReport report =
        kfhard::InspectPicture(kfhost::readPixelsRGBA32F(surface.output), surface.path, t);
    EXPECT_TRUE(report.finite && report.premultiplied) << report.Describe();
    EXPECT_GT(report.strandsNearSquare, 2.0 * report.strandsInStillRows) << report.Describe();
}

void ProcessBeforeAnySetTime(Rig& rig) {
    ExpectSaneAfterTimes(rig, {-1.0, -1.0, -1.0, 0.5});
}

void SameTimeTwiceThenBackwards(Rig& rig) {
    ExpectSaneAfterTimes(rig, {5.0, 5.0, 5.0, 4.0, 4.5, 1.0, 1.0, 0.0});
}

// A host that leaves its own program, vertex array and textures bound, another unit active: the picture
// must be the one a tidy host gets, and the host gets back what hosts expect.
void HostStateLeftBound(Rig& rig) {
    HostSurface careless, tidy;
    careless.Make(96, 54);
    tidy.Make(96, 54);
    auto carelessInstance = rig.Instance(careless), tidyInstance = rig.Instance(tidy);
    SetLook(*carelessInstance);
    SetLook(*tidyInstance);
    const GLuint hostProgram =
        kfhard::LinkHostProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    GLuint hostVertexArray = 0;
    glGenVertexArrays(1, &hostVertexArray);
    for (double t = 1.0; t < 1.2; t += 1.0 / 60.0) {
        ASSERT_TRUE(tidy.Frame(*tidyInstance, t));
        kfhost::updateTextureRGBA8(careless.input, careless.path.PictureAt(t).data());
        ASSERT_TRUE(carelessInstance->setTime(t));
        glBindFramebuffer(GL_FRAMEBUFFER, careless.output.fbo);
        glViewport(0, 0, 96, 54);
        glUseProgram(hostProgram);
        glBindVertexArray(hostVertexArray);
        for (GLenum unit = 0; unit < kfhost::GLStateSnapshot::kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, tidy.input.name);
        }
        glActiveTexture(GL_TEXTURE5);
        ASSERT_TRUE(carelessInstance->processFrame(careless.input.asInput(), careless.output.fbo, false));
        const kfhost::GLStateSnapshot after = kfhost::captureGLState();
        EXPECT_EQ(after.program, 0);
        EXPECT_EQ(after.vertexArray, 0);
        EXPECT_EQ(after.activeTexture, GL_TEXTURE0);
        EXPECT_EQ(after.texture2D[0], 0);
        EXPECT_EQ(after.drawFramebuffer, static_cast<int>(careless.output.fbo));
        EXPECT_EQ(after.viewport, (std::array<int, 4>{0, 0, 96, 54}));
        for (GLenum unit = 0; unit < kfhost::GLStateSnapshot::kUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(0);
        glBindVertexArray(0);
        EXPECT_TRUE(Pixels(careless) == Pixels(tidy)) << "at host time " << t;
    }
    glDeleteProgram(hostProgram);
    glDeleteVertexArrays(1, &hostVertexArray);
}

struct Quirk {
    const char* name;
    void (*run)(Rig&);
};

const Quirk kQuirks[] = {
    {"ParametersSetWithNoContextCurrent", ParametersSetWithNoContextCurrent},
    {"DeinstantiatedOnAnotherContext", DeinstantiatedOnAnotherContext},
    {"ResizedTinyThenHuge", ResizedTinyThenHuge},
    {"ProcessBeforeAnySetTime", ProcessBeforeAnySetTime},
    {"SameTimeTwiceThenBackwards", SameTimeTwiceThenBackwards},
    {"HostStateLeftBound", HostStateLeftBound},
};

class HostQuirk : public ::testing::TestWithParam<Quirk> {};

TEST_P(HostQuirk, SurvivesDrawsAsForATidyHostAndGivesBackEveryObject) {
    setenv("FX_DEMO_CLOCK", "1", 1); // pairs of instances draw alike only when effect time is host time
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    kfhost::PluginLibrary library(KF_PLUGIN_PATH);
    ASSERT_TRUE(library.ok()) << library.error();
    const kfhost::GLObjectCensus before = kfhost::takeGLObjectCensus();
    Rig rig{library, context};
    GetParam().run(rig);
    ASSERT_TRUE(context.makeCurrent());
    EXPECT_EQ(kfhost::drainGLErrors(), 0u);
    const kfhost::GLObjectCensus after = kfhost::takeGLObjectCensus();
    EXPECT_EQ(after, before) << "before: " << before.describe() << "\nafter: " << after.describe();
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostQuirk, ::testing::ValuesIn(kQuirks),
                         [](const ::testing::TestParamInfo<Quirk>& info) { return info.param.name; });

} // namespace
