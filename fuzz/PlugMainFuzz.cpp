// libFuzzer target over plugMain. Each input is read as a sequence of host calls: every function code,
// instance pointers live, stale, foreign and null, parameter indices in and out of range, parameter values
// from NaN to huge, time going backwards and jumping, declared viewports of zero and huge size, frames with
// missing, mismatched, padded and deleted input textures and GL viewports of every size. Calls that need
// GL run on one of two real EGL contexts, each with a neighbour instance that must keep rendering; instances
// are released on their own context, the other one or none. After every GL call the host's state must be
// back and no GL error left; after every input every instance is released and the live GL objects of each
// context must be what they were before it.
#include "FuzzHost.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <GL/glew.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace ffgl;

namespace {

// Bounds the work one input can cause, however long it is.
constexpr size_t kMaxCalls = 48;
// Instantiate adds the new instance before it releases the oldest, so five exist for a moment.
constexpr size_t kMaxLive = 4;

// An instance together with the rig whose context it was made on, which is where its frames are
// drawn and where it is released by default.
struct Live {
    void* handle;
    kffuzz::ContextRig* rig;
};

// Filled once by LLVMFuzzerInitialize and then shared by all inputs, so whatever one input leaves
// behind in the plug-in or the contexts is met by the next one.
struct Session {
    const kfhost::PluginLibrary* library = nullptr;
    std::array<std::unique_ptr<kffuzz::ContextRig>, 2> rigs;
    uint32_t parameterCount = 0;
};

// Never destroyed: at exit the plug-in's own statics may already be gone, and a host unloads a plug-in
// only after releasing its instances.
Session& TheSession() {
    static Session* session = new Session;
    return *session;
}

int g_foreign = 0; // its address is an instance pointer the plug-in never gave out

// One input's worth of host state.
class HostRun {
public:
    explicit HostRun(FuzzedDataProvider& data) : data_(data), session_(TheSession()) {}

    // Bytes are checked between calls, not within one. When they run out in the middle of a call,
    // the provider returns the low end of each range, so the call still completes and replays the
    // same way.
    void Run() {
        for (size_t call = 0; call < kMaxCalls && data_.remaining_bytes() > 0; ++call)
            OneCall();
        ReleaseEverything();
    }

private:
    // Call passes a number or a ready-made FFMixed, CallPtr an address. Both hand back the raw
    // union, and the caller picks the member that the function code defines.
    FFMixed Call(uint32_t code, FFMixed input, void* instance) {
        return session_.library->call(code, input, instance);
    }
    FFMixed CallPtr(uint32_t code, const void* input, void* instance) {
        return session_.library->callPtr(code, input, instance);
    }

    kffuzz::ContextRig& PickRig() { return *session_.rigs[data_.ConsumeBool() ? 1 : 0]; }

    // Instance pointers as hosts get them wrong. A stale pointer the allocator handed out again to a
    // live instance is that instance now, so it is not offered as stale.
    void* PickHandle(Live** live) {
        *live = nullptr;
        // Half the draws ask for a live instance, and a sixth each for a stale, a foreign and a
        // null pointer. With no candidate the answer is null. Except for a live pick, *live stays
        // null, which callers read as a call that has to fail.
        switch (data_.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1:
        case 2:
            if (!live_.empty()) {
                *live = &live_[data_.ConsumeIntegralInRange<size_t>(0, live_.size() - 1)];
                // *live points into live_, so it is good only until the next push_back or erase.
                return (*live)->handle;
            }
            return nullptr;
        case 3:
            if (!stale_.empty()) {
                void* stale = stale_[data_.ConsumeIntegralInRange<size_t>(0, stale_.size() - 1)];
                return FindLive(stale) ? nullptr : stale;
            }
            return nullptr;
        case 4:
            return &g_foreign;
        default:
            return nullptr;
        }
    }

    // Compares addresses only, which is how a stale pointer that has come back to life is
    // recognised.
    Live* FindLive(void* handle) {
        for (Live& live : live_)
            if (live.handle == handle)
                return &live;
        return nullptr;
    }

    uint32_t PickDimension() {
        static constexpr uint32_t kDimensions[] = {0,     1,        2,        16,          36,         64,
                                                   90,    160,      1080,     1920,        4096,       16384,
                                                   65535, 1u << 20, 1u << 31, 0x7FFFFFFFu, 0xFFFFFFFFu};
        // Half the draws come from the table of edge values, which random 32-bit numbers would
        // rarely hit; the other half can be any number.
        return data_.ConsumeBool() ? data_.PickValueInArray(kDimensions) : data_.ConsumeIntegral<uint32_t>();
    }

    // Width and height are drawn independently and either may be 0, in which case Instantiate and
    // Resize expect a refusal. The offsets play no part in that decision.
    FFGLViewportStruct PickViewport() {
        FFGLViewportStruct viewport{};
        viewport.x = data_.ConsumeBool() ? 0 : PickDimension();
        viewport.y = data_.ConsumeBool() ? 0 : PickDimension();
        viewport.width = PickDimension();
        viewport.height = PickDimension();
        return viewport;
    }

    float PickFloat() {
        static constexpr float kValues[] = {0.0f,
                                            1.0f,
                                            -1.0f,
                                            0.5f,
                                            2.0f,
                                            3.0f,
                                            11.0f,
                                            12.0f,
                                            100.0f,
                                            -100.0f,
                                            1e30f,
                                            -1e30f,
                                            FLT_MAX,
                                            -FLT_MAX,
                                            FLT_MIN,
                                            1e-40f,
                                            -0.0f,
                                            0.999f,
                                            std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity()};
        // The second branch reinterprets any 32-bit pattern as a float, so NaNs with odd payloads
        // and denormals turn up as well as ordinary values.
        return data_.ConsumeBool() ? data_.PickValueInArray(kValues)
                                   : bitsFloat(data_.ConsumeIntegral<uint32_t>());
    }

    uint32_t PickParameterIndex() {
        if (data_.ConsumeBool())
            return data_.ConsumeIntegralInRange<uint32_t>(0, session_.parameterCount + 2);
        return data_.ConsumeIntegral<uint32_t>();
    }

    // Moves the input's clock and returns the new value, so steps build on each other across
    // calls. Once the clock is infinite or NaN, the relative cases keep it there, and it takes an
    // absolute draw, case 5 or the default, to make it finite again.
    double PickTime() {
        constexpr double kInf = std::numeric_limits<double>::infinity();
        switch (data_.ConsumeIntegralInRange(0, 9)) {
        case 0:
        case 1:
            return hostTime_ += 1.0 / 60.0;
        case 2:
            return hostTime_; // the same time twice
        case 3:
            return hostTime_ -= data_.ConsumeFloatingPointInRange(0.0, 100.0); // backwards
        case 4:
            return hostTime_ += data_.ConsumeFloatingPointInRange(1.0, 1e7); // a jump
        case 5: {
            static constexpr double kTimes[] = {0.0,
                                                -1.0,
                                                86400.0,
                                                1e12,
                                                -1e12,
                                                DBL_MAX,
                                                -DBL_MAX,
                                                1e-310,
                                                kInf,
                                                -kInf,
                                                std::numeric_limits<double>::quiet_NaN()};
            return hostTime_ = data_.PickValueInArray(kTimes);
        }
        default:
            return hostTime_ = data_.ConsumeFloatingPoint<double>();
        }
    }

    // Frames get two of the ten slots, and so does AnyCode, through 8 and 9. The draw is 0 once
    // the bytes are gone, which would mean Instantiate, but Run starts no call without bytes.
    void OneCall() {
        switch (data_.ConsumeIntegralInRange(0, 9)) {
        case 0:
            Instantiate();
            break;
        case 1:
            Deinstantiate();
            break;
        case 2:
        case 3:
            ProcessFrame();
            break;
        case 4:
            SetParameter();
            break;
        case 5:
            SetTime();
            break;
        case 6:
            Resize();
            break;
        case 7:
            WithoutContext();
            break;
        default:
            AnyCode();
            break;
        }
    }

    void Instantiate() {
        kffuzz::ContextRig& rig = PickRig();
        const FFGLViewportStruct viewport = PickViewport();
        // One call in eight passes no viewport at all. The draw is also 0 when the input has run
        // dry, so a cut-off instantiate sends null.
        const bool null = data_.ConsumeIntegralInRange(0, 7) == 0;
        // Matches the rig's 160 x 90 framebuffer. The viewport declared to the plug-in is drawn
        // separately and may be any size.
        const int glViewport[4] = {0, 0, 160, 90};
        rig.BindHostState(glViewport);
        // Taken after the host state is bound and right before the call, so that any difference
        // found later comes from the call itself.
        const kfhost::GLStateSnapshot before = kfhost::captureGLState();
        const FFMixed answer = CallPtr(FF_INSTANTIATE_GL, null ? nullptr : &viewport, nullptr);
        kffuzz::CheckHostStateAfter(before, "instantiate");
        kffuzz::CheckNoGLError("instantiate");
        void* handle = answer.PointerValue;
        // Both null and failPointer() count as a refusal, here and in ReadAnswer.
        const bool refused = handle == nullptr || handle == failPointer();
        if (null || viewport.width == 0 || viewport.height == 0) {
            if (!refused)
                kffuzz::Finding("instantiate accepted a missing or empty viewport");
            return;
        }
        // Any viewport with both sides above zero has to be accepted, even 4294967295 x
        // 4294967295, so an instance cannot depend on allocating that size up front.
        if (refused)
            kffuzz::Finding("instantiate refused a viewport of " + std::to_string(viewport.width) + " x " +
                            std::to_string(viewport.height));
        live_.push_back({handle, &rig});
        // The front is the oldest instance: a fifth one pushes out the first and leaves four.
        if (live_.size() > kMaxLive)
            Release(live_.front());
    }

    // Hosts release an instance on the context it was made on, on another one, or with none current; the
    // objects must come back either way, to the context that made them.
    enum class ReleaseOn { Own, Other, None };

    // Takes the entry by value, because callers pass elements of live_ and the erase below would
    // leave a reference pointing at the wrong entry or past the end.
    void Release(Live live, ReleaseOn on = ReleaseOn::Own) {
        const int glViewport[4] = {0, 0, 160, 90};
        // There are exactly two rigs, so whichever one the instance was not made on is the other.
        kffuzz::ContextRig& other = *session_.rigs[live.rig == session_.rigs[0].get() ? 1 : 0];
        if (on == ReleaseOn::None)
            kfhost::GLContext::releaseCurrent();
        else
            (on == ReleaseOn::Own ? *live.rig : other).BindHostState(glViewport);
        // Without a current context there is no GL state to query, so the snapshot stays empty and
        // the checks after the call are skipped.
        const kfhost::GLStateSnapshot before =
            on == ReleaseOn::None ? kfhost::GLStateSnapshot{} : kfhost::captureGLState();
        // Success is required whichever context is current. Whether the GL objects really went
        // away is found out later, by the census in ReleaseEverything.
        if (Call(FF_DEINSTANTIATE_GL, uintResult(0), live.handle).UIntValue != FF_SUCCESS)
            kffuzz::Finding("deinstantiating a live instance failed");
        if (on != ReleaseOn::None) {
            kffuzz::CheckHostStateAfter(before, "deinstantiate");
            kffuzz::CheckNoGLError("deinstantiate");
        }
        // Looked up by handle, since the copy says nothing about the entry's position.
        for (auto it = live_.begin(); it != live_.end(); ++it)
            if (it->handle == live.handle) {
                live_.erase(it);
                break;
            }
        // Kept so that later calls can present the pointer after its release.
        stale_.push_back(live.handle);
    }

    void Deinstantiate() {
        Live* live = nullptr;
        void* handle = PickHandle(&live);
        if (live) {
            // The repeated entry sets the odds: half the releases use the instance's own context,
            // a quarter the other one and a quarter none.
            static constexpr ReleaseOn kContexts[] = {ReleaseOn::Own, ReleaseOn::Own, ReleaseOn::Other,
                                                      ReleaseOn::None};
            Release(*live, data_.PickValueInArray(kContexts));
            return;
        }
        // Stale, foreign and null pointers all come here, and each must be answered with FF_FAIL.
        // No context is bound for this call, so it runs with whichever is current, or none.
        if (Call(FF_DEINSTANTIATE_GL, uintResult(0), handle).UIntValue != FF_FAIL)
            kffuzz::Finding("deinstantiating a pointer that is no instance did not fail");
    }

    // The frame record's input list, in one of the shapes hosts send. `usable`: a frame with it can be
    // drawn, provided `name` is a texture when the call is made (a deleted name may be reused meanwhile).
    struct FrameInputs {
        // The record points at pointers and those point at textures, all inside the same object.
        // It is therefore filled in place by reference; a copy would still point into the
        // original.
        FFGLTextureStruct textures[2]{};
        FFGLTextureStruct* pointers[2]{};
        ProcessOpenGLStruct record{};
        bool usable = false;
        // Needs the rig's context current, because glIsTexture asks that context about the name.
        // The count is tested first, since the list is null when no input is sent.
        bool Usable() const {
            const FFGLTextureStruct* first = record.numInputTextures > 0 ? record.inputTextures[0] : nullptr;
            return usable && first && glIsTexture(first->Handle) == GL_TRUE;
        }
    };

    // Starts from a valid single-input frame and then lets one case spoil it. Cases 9, 10 and 11
    // share the default, so a quarter of the draws have arbitrary sizes.
    void PickInputs(kffuzz::ContextRig& rig, FrameInputs& in) {
        const kfhost::InputTexture picture = rig.picture.asInput();
        in.textures[0] = {picture.width, picture.height, picture.width, picture.height, picture.name};
        in.textures[1] = {60, 30, 64, 64, rig.padded.name};
        in.pointers[0] = &in.textures[0];
        in.pointers[1] = &in.textures[1];
        in.record = {1, in.pointers, rig.hostFramebuffer.fbo};
        in.usable = true;
        switch (data_.ConsumeIntegralInRange(0, 11)) {
        case 0: // the usual frame
            break;
        case 1: // no input at all
            in.record = {0, nullptr, rig.hostFramebuffer.fbo};
            in.usable = false;
            break;
        case 2: // a list holding a null record
            in.pointers[0] = nullptr;
            in.usable = false;
            break;
        case 3: // a count of 0 with a list
            in.record.numInputTextures = 0;
            in.usable = false;
            break;
        case 4: // two inputs where one is wanted
            in.record.numInputTextures = 2;
            break;
        case 5: // padded: the picture fills part of its allocation
            in.pointers[0] = &in.textures[1];
            break;
        case 6: // a texture the host has deleted
            // usable stays true for names that may not exist, here and in the next case, because
            // Usable() asks GL about them just before the call.
            in.textures[0].Handle = rig.deletedTexture;
            break;
        case 7: // a name that never was a texture
            // Either name 0 or a random number with bit 30 set, so 5 becomes 0x40000005.
            in.textures[0].Handle = data_.ConsumeBool() ? 0 : data_.ConsumeIntegral<uint32_t>() | 0x40000000u;
            break;
        case 8: // a float picture
            in.textures[0].Handle = rig.floatPicture.name;
            break;
        default: { // sizes that do not match the texture, or each other
            in.textures[0].Width = PickDimension();
            in.textures[0].Height = PickDimension();
            in.textures[0].HardwareWidth = PickDimension();
            in.textures[0].HardwareHeight = PickDimension();
            const FFGLTextureStruct& t = in.textures[0];
            // The picture must be non-empty and fit its allocation on both axes: 60 x 30 in 64 x
            // 64 will do, 64 x 36 in 36 x 64 will not. The real size of the texture is not
            // considered.
            in.usable =
                t.Width > 0 && t.Height > 0 && t.HardwareWidth >= t.Width && t.HardwareHeight >= t.Height;
            break;
        }
        }
    }

    // The sizes are deliberately not tied to the 160 x 90 framebuffer: 0 x 0 draws nothing and
    // 1024 x 768 reaches beyond it. The offset of 7 applies to both axes.
    void PickGLViewport(int viewport[4]) {
        static constexpr std::array<int, 2> kSizes[] = {{0, 0},     {1, 1},   {16, 9},  {64, 36},   {160, 90},
                                                        {320, 180}, {1, 500}, {500, 1}, {1024, 768}};
        const std::array<int, 2> size = data_.PickValueInArray(kSizes);
        const int offset = data_.ConsumeBool() ? 0 : 7;
        viewport[0] = viewport[1] = offset;
        viewport[2] = size[0];
        viewport[3] = size[1];
    }

    void ProcessFrame() {
        Live* live = nullptr;
        void* handle = PickHandle(&live);
        // A live instance is drawn on the context it was made on; for any other pointer either rig
        // will do.
        kffuzz::ContextRig& rig = live ? *live->rig : PickRig();
        FrameInputs in;
        PickInputs(rig, in);
        int viewport[4];
        PickGLViewport(viewport);
        const bool nullRecord = data_.ConsumeIntegralInRange(0, 15) == 0;
        // The order from here on matters. Binding makes the context current, which Usable() relies
        // on, and the snapshot comes last so that careless bindings count as the host's own state.
        rig.BindHostState(viewport);
        if (data_.ConsumeIntegralInRange(0, 3) == 0)
            rig.BindCarelessHostState();
        // Asked before the call, because the plug-in may create a texture during it and be given
        // the very name that was missing.
        const bool usable = in.Usable();
        const kfhost::GLStateSnapshot before = kfhost::captureGLState();
        const uint32_t answer =
            CallPtr(FF_PROCESS_OPENGL, nullRecord ? nullptr : &in.record, handle).UIntValue;
        kffuzz::CheckHostStateAfter(before, "process");
        kffuzz::CheckNoGLError("process");
        // Frames that cannot be drawn must fail. A usable frame may answer either way, though it
        // still has to pass the state and error checks above.
        if (!live || nullRecord || !usable) {
            if (answer != FF_FAIL)
                kffuzz::Finding("a frame without a usable input or instance did not fail");
        }
    }

    void SetParameter() {
        Live* live = nullptr;
        void* handle = PickHandle(&live);
        // The float travels as its bit pattern in the integer member, so NaN payloads and negative
        // zero arrive unchanged.
        SetParameterStruct write{PickParameterIndex(), uintResult(floatBits(PickFloat()))};
        const uint32_t answer = CallPtr(FF_SET_PARAMETER, &write, handle).UIntValue;
        if (!live && answer != FF_FAIL)
            kffuzz::Finding("a parameter write to a pointer that is no instance did not fail");
        // An index equal to the count is already out of range. Writes to existing parameters are
        // free to succeed or fail, whatever the value.
        if (live && write.ParameterNumber >= session_.parameterCount && answer != FF_FAIL)
            kffuzz::Finding("a write to a parameter that does not exist did not fail");
    }

    void SetTime() {
        Live* live = nullptr;
        void* handle = PickHandle(&live);
        const double seconds = PickTime();
        const bool null = data_.ConsumeIntegralInRange(0, 15) == 0;
        const uint32_t answer = CallPtr(FF_SET_TIME, null ? nullptr : &seconds, handle).UIntValue;
        // Strange times such as NaN or a step backwards may be accepted or refused; a missing
        // instance or a null pointer must be refused.
        if ((!live || null) && answer != FF_FAIL)
            kffuzz::Finding("set time without an instance or a time did not fail");
    }

    void Resize() {
        Live* live = nullptr;
        void* handle = PickHandle(&live);
        const FFGLViewportStruct viewport = PickViewport();
        const uint32_t answer = CallPtr(FF_RESIZE, &viewport, handle).UIntValue;
        // Zero in either dimension is enough to require a failure; the answer to any other size on
        // a live instance is left open.
        if ((!live || viewport.width == 0 || viewport.height == 0) && answer != FF_FAIL)
            kffuzz::Finding("a resize to an empty viewport or of no instance did not fail");
    }

    // Hosts set parameters and time outside frames, sometimes with no GL context current.
    void WithoutContext() {
        // No context becomes current again until a later call binds a rig, so parameter, time and
        // resize calls that follow directly also run without one.
        kfhost::GLContext::releaseCurrent();
        const size_t calls = data_.ConsumeIntegralInRange<size_t>(1, 4);
        for (size_t i = 0; i < calls && data_.remaining_bytes() > 0; ++i)
            data_.ConsumeBool() ? SetParameter() : SetTime();
    }

    // Any function code, with an input of the kind that code reads (or a null one).
    void AnyCode() {
        // Small codes are favoured because a random 32-bit number would hardly ever name a real
        // function; one draw in sixteen is such a number all the same.
        uint32_t code = data_.ConsumeIntegralInRange<uint32_t>(0, 55);
        if (data_.ConsumeIntegralInRange(0, 15) == 0)
            code = data_.ConsumeIntegral<uint32_t>();
        // These three need a bound context and the checks around it. Instances must also go
        // through live_ and stale_: one created by a bare call would never be released, and its GL
        // objects would upset the census.
        switch (code) {
        case FF_INSTANTIATE_GL:
            return Instantiate();
        case FF_DEINSTANTIATE_GL:
            return Deinstantiate();
        case FF_PROCESS_OPENGL:
            return ProcessFrame();
        default:
            break;
        }
        Live* live = nullptr;
        void* handle = PickHandle(&live);
        const bool null = data_.ConsumeIntegralInRange(0, 7) == 0;
        // Has to outlive ReadAnswer, since the plug-in may write into its text buffer and that
        // buffer is examined after the call.
        Records records;
        // Everything is filled whatever the code, so the code has no influence on how many bytes
        // are used. Filling also draws a time, which moves hostTime_ even if no time is sent.
        records.Fill(data_, *this);
        const void* pointer = null ? nullptr : records.For(code);
        // Codes that read a record get its address or null, and the rest get a number. A random
        // number never goes to a code that would treat it as an address.
        const FFMixed answer = pointer || PointerInput(code)
                                   ? CallPtr(code, pointer, handle)
                                   : Call(code, uintResult(PickIndexLike()), handle);
        ReadAnswer(code, answer, records);
    }

    uint32_t PickIndexLike() {
        return data_.ConsumeBool() ? PickParameterIndex() : data_.ConsumeIntegral<uint32_t>();
    }

    // Lists the same codes as Records::For and has to stay in step with it. A code missing here
    // would be sent a number instead of null whenever the null draw comes up.
    static bool PointerInput(uint32_t code) {
        switch (code) {
        case FF_SET_PARAMETER:
        case FF_SET_TIME:
        case FF_RESIZE:
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PARAMETER_ELEMENT_VALUE:
        case FF_SET_PARAMETER_ELEMENT_VALUE:
        case FF_SET_BEATINFO:
        case FF_SET_HOSTINFO:
        case FF_GET_RANGE:
        case FF_GET_THUMBNAIL:
        case FF_GET_PARAM_EVENTS:
        case FF_GET_SEPARATOR_ELEMENT_INDEX:
        case FF_GET_PARAMETER_GROUP:
        case FF_GET_PARAMETER_DISPLAY_NAME:
            return true;
        default:
            return false;
        }
    }

    // One record of every kind a code may point at, filled from the input.
    struct Records {
        SetParameterStruct setParameter{};
        double seconds = 0.0;
        FFGLViewportStruct viewport{};
        GetParameterElementStruct element{};
        SetParameterElementValueStruct setElement{};
        SetBeatinfoStruct beat{};
        SetHostinfoStruct hostInfo{};
        GetRangeStruct range{};
        GetThumbnailStruct thumbnail{};
        ParamEventStruct events[4]{};
        GetParamEventsStruct eventList{};
        GetSeparatorElementIndexStruct separator{};
        char text[64]{};
        GetParameterGroupStruct group{};

        void Fill(FuzzedDataProvider& data, HostRun& run) {
            // Braced lists are evaluated from left to right, which fixes the order in which input
            // bytes are used. As function arguments the order could differ between compilers, and
            // a saved input would then replay as other calls.
            setParameter = {run.PickParameterIndex(), uintResult(floatBits(run.PickFloat()))};
            seconds = run.PickTime();
            viewport = run.PickViewport();
            element = {run.PickParameterIndex(), run.PickIndexLike()};
            // Uses the same parameter and element as the record above, with a value added.
            setElement = {element.ParameterNumber, element.ElementNumber,
                          uintResult(floatBits(run.PickFloat()))};
            beat = {run.PickFloat(), run.PickFloat()};
            hostInfo = {data.ConsumeBool() ? "Fuzz Host" : nullptr, data.ConsumeBool() ? "1.0" : nullptr};
            range.parameterNumber = run.PickParameterIndex();
            // Count and pointer are drawn separately, so a count of 3 may come with a null list.
            eventList = {data.ConsumeIntegralInRange<uint32_t>(0, 4), data.ConsumeBool() ? events : nullptr};
            separator = {run.PickParameterIndex(), data.ConsumeIntegral<uint32_t>()};
            // No terminator is left anywhere in the buffer, so one found after the call must have
            // been written by the plug-in.
            std::memset(text, 'x', sizeof text);
            group = {
                run.PickParameterIndex(),
                {data.ConsumeBool() ? text : nullptr, data.ConsumeIntegralInRange<uint32_t>(0, sizeof text)}};
        }

        // Returns an address inside this object, or null for codes that take no record, which
        // AnyCode then calls with a number.
        const void* For(uint32_t code) const {
            switch (code) {
            case FF_SET_PARAMETER:
                return &setParameter;
            case FF_SET_TIME:
                return &seconds;
            case FF_RESIZE:
                return &viewport;
            case FF_GET_PARAMETER_ELEMENT_NAME:
            case FF_GET_PARAMETER_ELEMENT_VALUE:
                return &element;
            case FF_SET_PARAMETER_ELEMENT_VALUE:
                return &setElement;
            case FF_SET_BEATINFO:
                return &beat;
            case FF_SET_HOSTINFO:
                return &hostInfo;
            case FF_GET_RANGE:
                return &range;
            case FF_GET_THUMBNAIL:
                return &thumbnail;
            case FF_GET_PARAM_EVENTS:
                return &eventList;
            case FF_GET_SEPARATOR_ELEMENT_INDEX:
                return &separator;
            case FF_GET_PARAMETER_GROUP:
            case FF_GET_PARAMETER_DISPLAY_NAME:
                return &group;
            default:
                return nullptr;
            }
        }
    };

    // Reads what a host would read of an answer, so an answer pointing nowhere shows up.
    void ReadAnswer(uint32_t code, FFMixed answer, const Records& records) {
        const void* pointer = answer.PointerValue;
        // Failures are ruled out before anything is dereferenced. What remains is claimed to be
        // readable, and reading it faults if it is not.
        const bool valid = pointer != nullptr && pointer != failPointer();
        switch (code) {
        case FF_GET_INFO:
            if (valid)
                sink_ += static_cast<const PluginInfoStruct*>(pointer)->PluginName[0];
            break;
        case FF_GET_EXTENDED_INFO:
            if (valid) {
                const auto* info = static_cast<const PluginExtendedInfoStruct*>(pointer);
                // Either text may be null, which stands for an empty one and is not a finding.
                sink_ += std::strlen(info->Description ? info->Description : "") +
                         std::strlen(info->About ? info->About : "");
            }
            break;
        case FF_GET_PARAMETER_NAME:
        case FF_GET_PARAMETER_DISPLAY:
        case FF_GET_PARAMETER_ELEMENT_NAME:
        case FF_GET_PLUGIN_SHORT_NAME:
        case FF_GET_FILE_PARAMETER_EXTENSION:
            if (valid)
                sink_ += std::strlen(static_cast<const char*>(pointer));
            break;
        case FF_GET_PARAMETER_GROUP:
        case FF_GET_PARAMETER_DISPLAY_NAME:
            // The terminator must lie within the declared size: with a size of 8, one at index 7
            // passes and one at index 8 does not. With size 0 the search finds nothing, so
            // claiming success is itself a finding.
            if (answer.UIntValue == FF_SUCCESS && records.group.stringBuffer.address &&
                !std::memchr(records.text, '\0', records.group.stringBuffer.maxToWrite))
                kffuzz::Finding("a text answer was not terminated within the host's buffer");
            break;
        default:
            break;
        }
    }

    void ReleaseEverything() {
        // Release erases the entry it is given, which is what ends this loop. Each instance goes
        // on its own context here.
        while (!live_.empty())
            Release(live_.back());
        for (auto& rig : session_.rigs) {
            // Besides testing the neighbour, this makes the rig's context current, and the census
            // below depends on that. The baseline was also taken right after a neighbour frame, so
            // the two counts are comparable.
            rig->CheckNeighbourRenders();
            const kfhost::GLObjectCensus census = kfhost::takeGLObjectCensus();
            if (census != rig->census)
                kffuzz::Finding("GL objects left behind: before " + rig->census.describe() + "; after " +
                                census.describe());
        }
    }

    // Held by reference, so the provider must outlive this object. The members below start afresh
    // for each input, unlike the session.
    FuzzedDataProvider& data_;
    Session& session_;
    std::vector<Live> live_;
    // Gains an entry with each release and may hold the same address more than once if the
    // allocator reuses it.
    std::vector<void*> stale_;
    double hostTime_ = 1.0;
    // Collects what ReadAnswer reads, so that the reads have a use and are not dropped.
    size_t sink_ = 0;
};

} // namespace

// Runs once before the first input. The clock variable is set before the library loads, and the
// library must be loaded before the rigs, whose constructors instantiate a neighbour from it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Effect time follows host time, so a finding replays frame for frame.
    setenv("FX_DEMO_CLOCK", "1", 1);
    // Never deleted, because the session and the neighbours go on using it until the process ends.
    const auto* library = new kfhost::PluginLibrary(KF_PLUGIN_PATH);
    if (!library->ok())
        kffuzz::Finding("the plug-in does not load: " + library->error());
    Session& session = TheSession();
    session.library = library;
    session.parameterCount = library->parameterCount();
    // Each constructor makes its own context current while it builds, so the second rig's is the
    // current one when the first input starts.
    for (auto& rig : session.rigs)
        rig = std::make_unique<kffuzz::ContextRig>(*library);
    return 0;
}

// The temporary HostRun lives until the end of its statement, within the life of data. Findings
// abort instead of returning, so reaching the return means that all checks passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    FuzzedDataProvider data(bytes, size);
    HostRun(data).Run();
    return 0;
}
