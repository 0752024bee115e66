// Only instantiation, release, frames, resizing and deinitialising come with the host's GL context
// current. Hosts ask everything else from wherever they like, a UI thread with another context current
// included, so none of those calls may reach the driver, even while a released instance's names wait
// for their context.
#include "DriverCallCounter.h"
#include "PluginFixture.h"

#include <string>
#include <vector>

namespace {

using namespace ffgl;

struct Question {
    const char* name;
    uint32_t code;
    FFMixed input;
    bool toInstance;
};

FFMixed Pointer(void* pointer) {
    FFMixed mixed{};
    mixed.PointerValue = pointer;
    return mixed;
}

FFMixed UInt(uint32_t value) {
    FFMixed mixed{};
    mixed.UIntValue = value;
    return mixed;
}

class ContextFreeCallsTest : public PluginTest {
protected:
    // An instance drawn once on the fixture's context and released with `elsewhere` current: its
    // framebuffers and vertex arrays wait for the fixture's context, the rest for its share group.
    void ReleaseElsewhere(kfhost::GLContext& elsewhere) {
        ASSERT_TRUE(context.makeCurrent());
        auto released = Instantiate();
        ASSERT_TRUE(released);
        kfhost::Texture input = kfhost::createTextureRGBA8(64, 36, nullptr);
        kfhost::Framebuffer output = kfhost::createFramebuffer(64, 36);
        ASSERT_TRUE(released->processFrame(input.asInput(), output.fbo));
        ASSERT_TRUE(elsewhere.makeCurrent());
        ASSERT_TRUE(released->deinstantiate());
        ASSERT_TRUE(context.makeCurrent()); // the host's own picture and target go where they were made
    }
};

TEST_F(ContextFreeCallsTest, QuestionsAskNothingOfTheDriver) {
    auto asked = Instantiate();
    ASSERT_TRUE(asked);
    kfhost::GLContext stranger;
    ASSERT_TRUE(stranger.ok()) << stranger.error();
    ReleaseElsewhere(stranger);
    kftest::DriverCallCounter counter;

    SetParameterStruct setParameter{0, UInt(0)};
    GetParameterElementStruct element{0, 0};
    SetParameterElementValueStruct setElement{0, 0, UInt(0)};
    double seconds = 2.0;
    SetBeatinfoStruct beat{120.0f, 0.5f};
    SetHostinfoStruct host{"test", "1"};
    GetRangeStruct range{0, {0.0f, 0.0f}};
    GetThumbnailStruct thumbnail{0, 0, nullptr};
    GetParamEventsStruct events{0, nullptr};
    char text[64] = {};
    GetParameterGroupStruct group{0, {text, sizeof text}};
    GetSeparatorElementIndexStruct separator{0, 0};
    const std::vector<Question> questions = {
        {"get info", FF_GET_INFO, UInt(0), false},
        {"initialise", FF_INITIALISE_V2, UInt(0), false},
        {"parameter count", FF_GET_NUM_PARAMETERS, UInt(0), false},
        {"parameter name", FF_GET_PARAMETER_NAME, UInt(0), false},
        {"parameter default", FF_GET_PARAMETER_DEFAULT, UInt(0), false},
        {"parameter display", FF_GET_PARAMETER_DISPLAY, UInt(0), true},
        {"set parameter", FF_SET_PARAMETER, Pointer(&setParameter), true},
        {"get parameter", FF_GET_PARAMETER, UInt(0), true},
        {"capability", FF_GET_PLUGIN_CAPS, UInt(FF_CAP_SET_TIME), false},
        {"extended info", FF_GET_EXTENDED_INFO, UInt(0), false},
        {"parameter type", FF_GET_PARAMETER_TYPE, UInt(0), false},
        {"input status", FF_GET_INPUT_STATUS, UInt(0), true},
        {"set time", FF_SET_TIME, Pointer(&seconds), true},
        {"connect", FF_CONNECT, UInt(0), true},
        {"disconnect", FF_DISCONNECT, UInt(0), true},
        {"element count", FF_GET_NUM_PARAMETER_ELEMENTS, UInt(0), true},
        {"parameter usage", FF_GET_PARAMETER_USAGE, UInt(0), false},
        {"short name", FF_GET_PLUGIN_SHORT_NAME, UInt(0), false},
        {"element name", FF_GET_PARAMETER_ELEMENT_NAME, Pointer(&element), true},
        {"element value", FF_GET_PARAMETER_ELEMENT_VALUE, Pointer(&element), true},
        {"set element value", FF_SET_PARAMETER_ELEMENT_VALUE, Pointer(&setElement), true},
        {"beat info", FF_SET_BEATINFO, Pointer(&beat), true},
        {"host info", FF_SET_HOSTINFO, Pointer(&host), true},
        {"sample rate", FF_SET_SAMPLERATE, UInt(48000), true},
        {"range", FF_GET_RANGE, Pointer(&range), false},
        {"thumbnail", FF_GET_THUMBNAIL, Pointer(&thumbnail), false},
        {"file extensions", FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, UInt(0), false},
        {"visibility", FF_GET_PARAM_VISIBILITY, UInt(0), true},
        {"events", FF_GET_PARAM_EVENTS, Pointer(&events), true},
        {"separators", FF_GET_NUM_ELEMENT_SEPARATORS, UInt(0), false},
        {"separator index", FF_GET_SEPARATOR_ELEMENT_INDEX, Pointer(&separator), false},
        {"enable capability", FF_ENABLE_PLUGIN_CAP, UInt(FF_CAP_SET_TIME), true},
        {"parameter group", FF_GET_PARAMETER_GROUP, Pointer(&group), false},
        {"display name", FF_GET_PARAMETER_DISPLAY_NAME, Pointer(&group), true},
        {"a FreeFrame 1 code", FF_INSTANTIATE_V1, UInt(0), false},
        {"an unknown code", 1000, UInt(0), true},
    };
    for (kfhost::GLContext* current : {&stranger, &context}) {
        ASSERT_TRUE(current->makeCurrent());
        for (const Question& question : questions) {
            counter.Start();
            library.call(question.code, question.input, question.toInstance ? asked->handle() : nullptr);
            counter.Stop();
            EXPECT_EQ(counter.Queries() + counter.Creations(), 0)
                << question.name << (current == &context ? " on the names' context" : " on a stranger")
                << ": " << counter.Describe();
        }
    }

    // The names still wait, and the next call that brings their context deletes them.
    counter.Start();
    EXPECT_TRUE(asked->resize(64, 36));
    counter.Stop();
    EXPECT_GT(counter.Creations(), 0) << counter.Describe();
    EXPECT_TRUE(asked->deinstantiate());
}

} // namespace
