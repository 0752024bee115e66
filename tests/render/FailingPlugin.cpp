// A minimal FFGL plug-in for the renderer's failure paths: it instantiates (or refuses to, with
// KF_FAKE_FAIL=instantiate) and processes frames without drawing until frame N fails (KF_FAKE_FAIL=frame:N).
#include <cstdlib>
#include <cstring>

#include "ffgl/FFGLAbi.h"

namespace {

ffgl::PluginInfoStruct gInfo = {2, 1, {'F', 'A', 'I', 'L'}, "Failing test", ffgl::FF_EFFECT};

struct Instance {
    int frames = 0;
};

// Reads the environment at each call. "frame:5" gives 5; an unset variable or another mode gives
// -1, which a count that starts at 0 does not reach. "frame:" without digits gives 0, so the first
// frame fails.
int failAtFrame() {
    const char* e = std::getenv("KF_FAKE_FAIL");
    if (e && std::strncmp(e, "frame:", 6) == 0)
        return std::atoi(e + 6);
    return -1;
}

} // namespace

extern "C" __attribute__((visibility("default"))) ffgl::FFMixed plugMain(uint32_t code, ffgl::FFMixed,
                                                                         void* instance) {
    switch (code) {
    case ffgl::FF_GET_INFO:
        return ffgl::pointerResult(&gInfo);
    case ffgl::FF_GET_NUM_PARAMETERS:
        return ffgl::uintResult(0);
    case ffgl::FF_INITIALISE_V2:
    case ffgl::FF_DEINITIALISE:
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    case ffgl::FF_INSTANTIATE_GL: {
        const char* e = std::getenv("KF_FAKE_FAIL");
        // Refusal is answered with the fail pointer, as the result is read as a pointer, and comes
        // before anything is allocated.
        if (e && std::strcmp(e, "instantiate") == 0)
            return ffgl::pointerResult(ffgl::failPointer());
        return ffgl::pointerResult(new Instance);
    }
    case ffgl::FF_DEINSTANTIATE_GL:
        delete static_cast<Instance*>(instance);
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    case ffgl::FF_PROCESS_OPENGL: {
        auto* inst = static_cast<Instance*>(instance);
        // The count before the increment is the zero-based frame number: with frame:5 five calls
        // succeed and the sixth fails. It advances on failure too, so a seventh call would
        // succeed.
        const int n = inst->frames++;
        return ffgl::uintResult(n == failAtFrame() ? ffgl::FF_FAIL : ffgl::FF_SUCCESS);
    }
    case ffgl::FF_SET_TIME:
    case ffgl::FF_SET_BEATINFO:
    case ffgl::FF_SET_HOSTINFO:
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    default:
        return ffgl::uintResult(ffgl::FF_FAIL);
    }
}
