// The one entry point a host calls. Every answer is a result code: nothing thrown inside the
// plug-in reaches the host, and pointers the host passes are checked before use.
#include "ffgl/FFGLAbi.h"
#include "ffgl/Instances.h"
#include "ffgl/ParamQueries.h"
#include "ffgl/PluginInfo.h"
#include "gl/ContextNames.h"
#include "gl/Loader.h"

#include <exception>

#if defined(_WIN32)
// C linkage keeps the name unmangled and the attribute exports it, so a host can find the entry
// point by name in the loaded library.
#define KF_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the symbol visible even in a build that hides symbols by default.
#define KF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace ffgl;

namespace {

LogFn g_hostLog = nullptr; // kept for the host's sake; the plug-in logs elsewhere

FFMixed Fail() {
    return uintResult(FF_FAIL);
}

uint32_t Capability(uint32_t capability) {
    switch (capability) {
    case FF_CAP_SET_TIME:
        return FF_SUPPORTED;
    case FF_CAP_MINIMUM_INPUT_FRAMES:
    case FF_CAP_MAXIMUM_INPUT_FRAMES: {
        // A host may ask for the input counts before it creates anything, so they come from the
        // information instance, which this call may have to build.
        CFFGLPlugin* info = InformationInstance();
        if (!info)
            return FF_FALSE;
        return capability == FF_CAP_MINIMUM_INPUT_FRAMES ? info->GetMinInputs() : info->GetMaxInputs();
    }
    default:
        return FF_FALSE;
    }
}

// Used both at creation and on resize, so an instance is not handed a viewport with a zero side.
bool ValidViewport(const FFGLViewportStruct* viewport) {
    return viewport && viewport->width > 0 && viewport->height > 0;
}

// Runs from cheap checks through the factory and the defaults to the GL work, and adopts the
// instance last. Until then the local unique_ptr owns it, so each early return destroys it and the
// host gets failPointer() instead of a handle.
FFMixed Instantiate(const FFGLViewportStruct* viewport) {
    const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
    if (!ValidViewport(viewport) || !info || !InformationInstance())
        return pointerResult(failPointer());
    std::unique_ptr<CFFGLPlugin> instance;
    if (info->CreateInstance(instance) != FF_SUCCESS || !instance)
        return pointerResult(failPointer());
    // Sending each default through SetValue applies the clamp the constructor leaves out: a
    // default of 300 on a 5 .. 200 range starts at 200, while GetDefault still reports 300.
    for (const auto& param : instance->Params())
        param->SetValue(param->GetDefault());
    // The short circuit matters: InitGL must not run unless the GL entry points were loaded.
    if (!kf::gl::LoadEntryPointsOnce() || instance->InitGL(*viewport) != FF_SUCCESS)
        return pointerResult(failPointer());
    // Only from here on can FindInstance see the instance, so no lookup meets one that is half set
    // up.
    return pointerResult(AdoptInstance(std::move(instance)));
}

FFMixed Deinstantiate(CFFGLPlugin* instance) {
    // Skipped for an instance not marked as connected, so it gets no unpaired Disconnect.
    if (instance->IsConnected())
        instance->Disconnect();
    // GL objects are released while the instance is still alive and the host's context is current.
    // After DestroyInstance the pointer dangles, and a second call with the same handle finds
    // nothing and fails.
    instance->DeInitGL();
    DestroyInstance(instance);
    return uintResult(FF_SUCCESS);
}

FFMixed ProcessFrame(CFFGLPlugin* instance, const ProcessOpenGLStruct* frame) {
    if (!frame)
        return Fail();
    return uintResult(instance->ProcessOpenGL(*frame));
}

// Codes answered without an instance.
bool GlobalCall(uint32_t code, FFMixed input, FFMixed& answer) {
    switch (code) {
    case FF_GET_INFO: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        answer = info ? pointerResult(&info->Info()) : pointerResult(failPointer());
        return true;
    }
    case FF_GET_EXTENDED_INFO: {
        const CFFGLPluginInfo* info = CFFGLPluginInfo::Registered();
        answer = info ? pointerResult(&info->ExtendedInfo()) : pointerResult(failPointer());
        return true;
    }
    case FF_INITIALISE_V2:
        // Builds the information instance now, so a factory that yields nothing shows up as a
        // failed initialisation and not at the first parameter question.
        answer = uintResult(InformationInstance() ? FF_SUCCESS : FF_FAIL);
        return true;
    case FF_DEINITIALISE:
        // Drops only the information instance; live instances stay until each is deinstantiated. A
        // later question that needs it builds a new one.
        DestroyInformationInstance();
        answer = uintResult(FF_SUCCESS);
        return true;
    case FF_GET_PLUGIN_CAPS:
        answer = uintResult(Capability(input.UIntValue));
        return true;
    case FF_INSTANTIATE_GL:
        answer = Instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
        return true;
    case FF_GET_PLUGIN_SHORT_NAME:
    case FF_GET_FILE_PARAMETER_EXTENSION:
        answer = pointerResult(nullptr);
        return true;
    case FF_GET_NUM_FILE_PARAMETER_EXTENSIONS:
    case FF_GET_NUM_ELEMENT_SEPARATORS:
        answer = uintResult(0);
        return true;
    case FF_GET_SEPARATOR_ELEMENT_INDEX:
        answer = uintResult(FF_FAIL);
        return true;
    case FF_GET_THUMBNAIL:
        // The sizes are zeroed even though the call fails, so a host that ignores the result code
        // still reads an empty picture.
        if (auto* thumbnail = static_cast<GetThumbnailStruct*>(input.PointerValue)) {
            thumbnail->width = 0;
            thumbnail->height = 0;
        }
        answer = Fail();
        return true;
    default:
        return false;
    }
}

// Codes that need a live instance.
FFMixed InstanceCall(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    switch (code) {
    case FF_PROCESS_OPENGL:
        return ProcessFrame(instance, static_cast<const ProcessOpenGLStruct*>(input.PointerValue));
    case FF_DEINSTANTIATE_GL:
        return Deinstantiate(instance);
    case FF_SET_TIME: {
        const auto* seconds = static_cast<const double*>(input.PointerValue);
        if (!seconds)
            return Fail();
        // Success is returned for a NaN or infinite time as well; SetHostTime counts it as a gap
        // and keeps the last good time.
        instance->SetHostTime(*seconds);
        return uintResult(FF_SUCCESS);
    }
    case FF_SET_BEATINFO: {
        const auto* beat = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
        if (!beat)
            return Fail();
        instance->SetBeatInfo(beat->bpm, beat->barPhase);
        return uintResult(FF_SUCCESS);
    }
    case FF_RESIZE: {
        const auto* viewport = static_cast<const FFGLViewportStruct*>(input.PointerValue);
        if (!ValidViewport(viewport))
            return Fail();
        instance->SetViewport(*viewport);
        return uintResult(FF_SUCCESS);
    }
    case FF_CONNECT:
        instance->Connect();
        return uintResult(FF_SUCCESS);
    case FF_DISCONNECT:
        instance->Disconnect();
        return uintResult(FF_SUCCESS);
    // Acknowledged, but the values are not stored.
    case FF_SET_HOSTINFO:
    case FF_SET_SAMPLERATE:
        return uintResult(FF_SUCCESS);
    case FF_GET_INPUT_STATUS:
        // Only the index is tested: with a maximum of 2 inputs, 0 and 1 report in use whether or
        // not a frame has supplied them, and 2 fails.
        return uintResult(input.UIntValue < instance->GetMaxInputs() ? FF_INPUT_INUSE : FF_FAIL);
    case FF_ENABLE_PLUGIN_CAP:
        // Time is the one capability that can be enabled, in step with Capability, which reports
        // it as supported.
        return uintResult(input.UIntValue == FF_CAP_SET_TIME ? FF_SUCCESS : FF_FAIL);
    default:
        return Fail();
    }
}

// The codes that come with the host's GL context current. Every other question may be asked from a UI
// thread with another context current, or none, so the driver is asked nothing there.
bool CarriesHostContext(uint32_t code) {
    switch (code) {
    case FF_INSTANTIATE_GL:
    case FF_DEINSTANTIATE_GL:
    case FF_PROCESS_OPENGL:
    case FF_RESIZE:
    case FF_DEINITIALISE:
        return true;
    default:
        return false;
    }
}

FFMixed Dispatch(uint32_t code, FFMixed input, void* handle) {
    // Constructed before the context is settled and kept until Dispatch returns or throws, so it
    // spans the whole call.
    kf::gl::HostCall call;
    // Names an instance released while another context was current wait for a context that may delete
    // them: the next call of these codes made with one current deletes them.
    if (CarriesHostContext(code))
        kf::gl::SettleCurrentContext();
    FFMixed answer{};
    // Global codes go first and ignore the handle, then the parameter codes, which do their own
    // lookup. Only what is left needs a live instance here, so an unknown code and a dead handle
    // both end in Fail().
    if (GlobalCall(code, input, answer))
        return answer;
    if (AnswerParamQuestion(code, input, handle, answer))
        return answer;
    CFFGLPlugin* instance = FindInstance(handle);
    return instance ? InstanceCall(code, input, instance) : Fail();
}

} // namespace

KF_EXPORT FFMixed plugMain(uint32_t code, FFMixed input, void* instance) {
    try {
        return Dispatch(code, input, instance);
    } catch (...) {
        return Fail();
    }
}

KF_EXPORT void SetLogCallback(LogFn log) {
    g_hostLog = log;
}
