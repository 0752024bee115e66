// When the information instance is made: building one composes a whole effect, so no frame or
// other per-instance call may cause it. A counting plug-in on the real dispatcher shows each build.
#include "ffgl/PluginInfo.h"

#include <kfhost/GLContext.h>

#include <gtest/gtest.h>

// Counts how often the dispatcher builds a plug-in object. Counted raises gBuilt in its
// constructor, CreateCounted hands such objects to the dispatcher, and Call and CallIndex enter
// through plugMain as a host would. The one test is a fixed sequence in which the count goes 0, 1,
// 2, 3. The count is not reset, so each expectation depends on the calls before it, and a call
// added or moved can shift the later numbers.
extern "C" ffgl::FFMixed plugMain(uint32_t code, ffgl::FFMixed input, void* instance);

namespace {

int gBuilt = 0;

class Counted : public CFFGLPlugin {
public:
    Counted() {
        ++gBuilt;
        // One parameter is enough: the count question must answer 1, and index 0 is valid for the
        // reads and writes below.
        AddParam(ffglqs::ParamRange::Create("Level", 0.5f, {0.0f, 1.0f}));
    }
    uint32_t InitGL(const ffgl::FFGLViewportStruct& viewport) override {
        SetViewport(viewport);
        return ffgl::FF_SUCCESS;
    }
    uint32_t DeInitGL() override { return ffgl::FF_SUCCESS; }
    uint32_t ProcessOpenGL(const ffgl::ProcessOpenGLStruct&) override { return ffgl::FF_SUCCESS; }
};

uint32_t CreateCounted(std::unique_ptr<CFFGLPlugin>& instance) {
    instance = std::make_unique<Counted>();
    return ffgl::FF_SUCCESS;
}

// Nothing below names this object; constructing it before main is what introduces Counted to the
// dispatcher.
const CFFGLPluginInfo kCountedInfo(CreateCounted, {"KXCT", "Counted", 2, 1, 1, 0, ffgl::FF_EFFECT, "", ""});

ffgl::FFMixed Call(uint32_t code, const void* pointer = nullptr, void* instance = nullptr) {
    ffgl::FFMixed input{};
    input.PointerValue = const_cast<void*>(pointer);
    return plugMain(code, input, instance);
}

ffgl::FFMixed CallIndex(uint32_t code, uint32_t value, void* instance = nullptr) {
    ffgl::FFMixed input{};
    input.UIntValue = value;
    return plugMain(code, input, instance);
}

TEST(InformationInstanceTest, MadeOnlyByInitialiseInstantiationAndParameterQuestions) {
    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();

    Call(ffgl::FF_GET_INFO);
    CallIndex(ffgl::FF_GET_PLUGIN_CAPS, ffgl::FF_CAP_SET_TIME);
    Call(1); // a retired code
    EXPECT_EQ(gBuilt, 0) << "questions about the plug-in itself";
    Call(ffgl::FF_INITIALISE_V2);
    EXPECT_EQ(gBuilt, 1);
    EXPECT_EQ(CallIndex(ffgl::FF_GET_NUM_PARAMETERS, 0).UIntValue, 1u);
    EXPECT_EQ(gBuilt, 1) << "the information instance is kept";

    const ffgl::FFGLViewportStruct viewport{0, 0, 64, 36};
    void* instance = Call(ffgl::FF_INSTANTIATE_GL, &viewport).PointerValue;
    ASSERT_NE(instance, ffgl::failPointer());
    // Only one more than before, so instantiation reused the information instance that was already
    // there.
    EXPECT_EQ(gBuilt, 2) << "the host's instance";

    // Dropping the information instance gives the loop its meaning: if a call in it needed one, a
    // new build would raise the count to 3.
    Call(ffgl::FF_DEINITIALISE);
    // Everything a host does with a live instance between frames and in them.
    const double seconds = 1.5;
    // Parameter values travel as the bits of a float in the integer field.
    const ffgl::SetParameterStruct write{0, ffgl::uintResult(ffgl::floatBits(0.25f))};
    // Texture name 0 will do, because Counted's ProcessOpenGL never looks at its input.
    ffgl::FFGLTextureStruct texture{64, 36, 64, 36, 0};
    ffgl::FFGLTextureStruct* textures[] = {&texture};
    const ffgl::ProcessOpenGLStruct frame{1, textures, 0};
    for (int repeat = 0; repeat < 3; ++repeat) {
        Call(ffgl::FF_SET_TIME, &seconds, instance);
        Call(ffgl::FF_SET_PARAMETER, &write, instance);
        CallIndex(ffgl::FF_GET_PARAMETER, 0, instance);
        CallIndex(ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, 0, instance);
        Call(ffgl::FF_RESIZE, &viewport, instance);
        EXPECT_EQ(Call(ffgl::FF_PROCESS_OPENGL, &frame, instance).UIntValue, ffgl::FF_SUCCESS);
        Call(0x7777, nullptr, instance); // unknown
    }
    EXPECT_EQ(gBuilt, 2) << "no information instance behind a live instance's calls";

    EXPECT_NE(CallIndex(ffgl::FF_GET_PARAMETER_NAME, 0).PointerValue, nullptr);
    EXPECT_EQ(gBuilt, 3) << "the first parameter question after deinitialise";
    EXPECT_EQ(Call(ffgl::FF_DEINSTANTIATE_GL, nullptr, instance).UIntValue, ffgl::FF_SUCCESS);
    Call(ffgl::FF_DEINITIALISE);
}

} // namespace
