// A minimal FFGL plug-in that copies its input to the host framebuffer unchanged: the renderer's I/O
// path alone, in tests and benchmarks. For the failure paths it refuses to instantiate with
// KF_FAKE_FAIL=instantiate, and fails frame N with KF_FAKE_FAIL=frame:N; KF_FAKE_SLOW=MS makes each frame
// take that many milliseconds, to catch the renderer in the middle of one.
// It has two parameters that change nothing, "Level" (0 to 1) and "Pick" (an option of four), shown as
// "Output Level" and "Pick One" so that a host's lookup by display name differs from one by name, and with
// KF_FAKE_RECORD=FILE it appends a line for every frame with what the host sent it:
// "time bpm barPhase Level Pick sets", where sets counts the parameter changes since the frame before.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ffgl/FFGLAbi.h"

namespace {

ffgl::PluginInfoStruct gInfo = {2, 1, {'P', 'A', 'S', 'S'}, "Pass-through", ffgl::FF_EFFECT};

struct Parameter {
    const char* name;
    const char* displayName;
    uint32_t type;
    float defaultValue;
    uint32_t elements; // 1 for a ranged float
};
// The position in this table is the parameter number a host uses. Instance::values, the recorded
// columns and the test for Pick as number 1 all follow this order, so reordering means changing
// them too.
const Parameter kParameters[] = {{"Level", "Output Level", ffgl::FF_TYPE_STANDARD, 0.5f, 1},
                                 {"Pick", "Pick One", ffgl::FF_TYPE_OPTION, 0, 4}};
constexpr uint32_t kParameterCount = 2;
const char* const kPickLabels[] = {"A", "B", "C", "D"};

struct Instance {
    int frames = 0;
    GLuint readFbo = 0;
    // Starts from the table's defaults, so a frame drawn before the host sets anything is recorded
    // with Level 0.5 and Pick 0.
    float values[kParameterCount] = {kParameters[0].defaultValue, kParameters[1].defaultValue};
    int sets = 0;
    double time = 0;
    ffgl::SetBeatinfoStruct beat{};
};

// Appends one line and closes the file again for each frame, so several instances can share one
// file, their lines in drawing order, and earlier lines are already written if a later frame
// fails.
void record(Instance& inst) {
    const char* path = std::getenv("KF_FAKE_RECORD");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        // Nine significant digits are enough to read a float back exactly; the time is a double
        // and is rounded to them.
        std::fprintf(f, "%.9g %.9g %.9g %.9g %.9g %d\n", inst.time, double(inst.beat.bpm),
                     double(inst.beat.barPhase), double(inst.values[0]), double(inst.values[1]), inst.sets);
        std::fclose(f);
    }
    // Starts the count for the next frame. It is reached even when the file could not be opened,
    // but not when recording is off.
    inst.sets = 0;
}

ffgl::FFMixed copyDisplayName(const ffgl::GetParameterGroupStruct& q) {
    if (q.parameterNumber >= kParameterCount || !q.stringBuffer.address)
        return ffgl::uintResult(ffgl::FF_FAIL);
    // Fills the host's buffer up to maxToWrite bytes: the name first, then zeros.
    std::strncpy(q.stringBuffer.address, kParameters[q.parameterNumber].displayName,
                 q.stringBuffer.maxToWrite);
    return ffgl::uintResult(ffgl::FF_SUCCESS);
}

// The parameter questions a host asks before and after instantiating.
ffgl::FFMixed answerParameterQuery(uint32_t code, ffgl::FFMixed input) {
    // Meaningful only for the codes that pass a plain number. Those that pass a pointer take the
    // parameter number from the structure it points to.
    const uint32_t i = input.UIntValue;
    switch (code) {
    case ffgl::FF_GET_NUM_PARAMETERS:
        return ffgl::uintResult(kParameterCount);
    case ffgl::FF_GET_PARAMETER_NAME:
        return ffgl::pointerResult(i < kParameterCount ? kParameters[i].name : nullptr);
    case ffgl::FF_GET_PARAMETER_DEFAULT:
        // A float travels as its bit pattern in the integer result, so 0.5 is returned as
        // 0x3F000000 and not converted to 0.
        return ffgl::uintResult(i < kParameterCount ? ffgl::floatBits(kParameters[i].defaultValue)
                                                    : ffgl::FF_FAIL);
    case ffgl::FF_GET_PARAMETER_TYPE:
        return ffgl::uintResult(i < kParameterCount ? kParameters[i].type : ffgl::FF_FAIL);
    case ffgl::FF_GET_NUM_PARAMETER_ELEMENTS:
        return ffgl::uintResult(i < kParameterCount ? kParameters[i].elements : ffgl::FF_FAIL);
    case ffgl::FF_GET_PARAMETER_ELEMENT_NAME: {
        const auto* q = static_cast<const ffgl::GetParameterElementStruct*>(input.PointerValue);
        // Only Pick has named elements, 0 to 3. The bound must match kPickLabels and the element
        // count in kParameters.
        const bool pick = q->ParameterNumber == 1 && q->ElementNumber < 4;
        return ffgl::pointerResult(pick ? kPickLabels[q->ElementNumber] : ffgl::failPointer());
    }
    case ffgl::FF_GET_PARAMETER_DISPLAY_NAME:
        return copyDisplayName(*static_cast<const ffgl::GetParameterGroupStruct*>(input.PointerValue));
    case ffgl::FF_GET_RANGE: {
        auto* q = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
        q->range = {0.0f, 1.0f};
        return ffgl::uintResult(q->parameterNumber < kParameterCount ? ffgl::FF_SUCCESS : ffgl::FF_FAIL);
    }
    default:
        return ffgl::uintResult(ffgl::FF_FAIL);
    }
}

// Takes the value as float bits and stores it without clamping. Each accepted call counts, even if
// the value stays the same: setting Level twice and Pick once between two frames records 3.
ffgl::FFMixed setParameter(Instance& inst, const ffgl::SetParameterStruct& s) {
    if (s.ParameterNumber >= kParameterCount)
        return ffgl::uintResult(ffgl::FF_FAIL);
    inst.values[s.ParameterNumber] = ffgl::bitsFloat(s.NewParameterValue.UIntValue);
    ++inst.sets;
    return ffgl::uintResult(ffgl::FF_SUCCESS);
}

// Copies by a framebuffer blit, so it needs no shader or geometry. Without an input texture it
// draws nothing, and the caller still records the frame and reports success.
void copyInputToHost(Instance& inst, const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures < 1 || !frame.inputTextures || !frame.inputTextures[0])
        return;
    const ffgl::FFGLTextureStruct& input = *frame.inputTextures[0];
    GLint savedRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inst.readFbo);
    // Attached anew for each frame, since the host may pass a different texture every time.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.Handle, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame.HostFBO);
    const GLint w = GLint(input.Width), h = GLint(input.Height);
    // Source and destination rectangles are the same size, so pixels are copied one to one with no
    // scaling or flip.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Must come before the host's read framebuffer is bound again, because this call changes
    // whichever one is bound. Detaching also keeps readFbo from holding on to a host texture
    // between frames.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(savedRead));
}

// Gives the zero-based frame to fail, or -1 for none; text without digits after "frame:" counts as
// 0.
int failAtFrame() {
    const char* e = std::getenv("KF_FAKE_FAIL");
    if (e && std::strncmp(e, "frame:", 6) == 0)
        return std::atoi(e + 6);
    return -1;
}

// Blocks the calling thread, so the host waits inside its process call. Text that is not a number
// gives no delay.
void slowDownWhenAsked() {
    if (const char* e = std::getenv("KF_FAKE_SLOW"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(e)));
}

} // namespace

extern "C" __attribute__((visibility("default"))) ffgl::FFMixed plugMain(uint32_t code, ffgl::FFMixed input,
                                                                         void* instance) {
    switch (code) {
    case ffgl::FF_GET_INFO:
        return ffgl::pointerResult(&gInfo);
    case ffgl::FF_GET_NUM_PARAMETERS:
    case ffgl::FF_GET_PARAMETER_NAME:
    case ffgl::FF_GET_PARAMETER_DEFAULT:
    case ffgl::FF_GET_PARAMETER_TYPE:
    case ffgl::FF_GET_NUM_PARAMETER_ELEMENTS:
    case ffgl::FF_GET_PARAMETER_ELEMENT_NAME:
    case ffgl::FF_GET_RANGE:
    case ffgl::FF_GET_PARAMETER_DISPLAY_NAME:
        return answerParameterQuery(code, input);
    case ffgl::FF_SET_PARAMETER:
        return setParameter(*static_cast<Instance*>(instance),
                            *static_cast<const ffgl::SetParameterStruct*>(input.PointerValue));
    case ffgl::FF_GET_PARAMETER: {
        const auto* inst = static_cast<const Instance*>(instance);
        const uint32_t i = input.UIntValue;
        return ffgl::uintResult(i < kParameterCount ? ffgl::floatBits(inst->values[i]) : ffgl::FF_FAIL);
    }
    case ffgl::FF_INITIALISE_V2:
    case ffgl::FF_DEINITIALISE:
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    case ffgl::FF_INSTANTIATE_GL: {
        const char* e = std::getenv("KF_FAKE_FAIL");
        if (e && std::strcmp(e, "instantiate") == 0)
            return ffgl::pointerResult(ffgl::failPointer());
        auto* inst = new Instance;
        // Needs the host's GL context to be current, as do the deletion and the drawing.
        glGenFramebuffers(1, &inst->readFbo);
        return ffgl::pointerResult(inst);
    }
    case ffgl::FF_DEINSTANTIATE_GL: {
        auto* inst = static_cast<Instance*>(instance);
        // The framebuffer's name lives in the instance, so it has to be deleted before the
        // instance is freed.
        glDeleteFramebuffers(1, &inst->readFbo);
        delete inst;
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    }
    case ffgl::FF_PROCESS_OPENGL: {
        auto* inst = static_cast<Instance*>(instance);
        const int n = inst->frames++;
        // Checked before the delay, the copy and the record, so a failing frame leaves no line:
        // frame:5 records frames 0 to 4. Parameter changes made for it stay in the count and show
        // up in the next recorded frame.
        if (n == failAtFrame())
            return ffgl::uintResult(ffgl::FF_FAIL);
        slowDownWhenAsked();
        copyInputToHost(*inst, *static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue));
        record(*inst);
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    }
    case ffgl::FF_SET_TIME:
        // Time and beat are copied out of the host's memory and kept until sent again, so a frame
        // without a new value records the previous one.
        static_cast<Instance*>(instance)->time = *static_cast<const double*>(input.PointerValue);
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    case ffgl::FF_SET_BEATINFO:
        static_cast<Instance*>(instance)->beat =
            *static_cast<const ffgl::SetBeatinfoStruct*>(input.PointerValue);
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    case ffgl::FF_SET_HOSTINFO:
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    default:
        return ffgl::uintResult(ffgl::FF_FAIL);
    }
}
