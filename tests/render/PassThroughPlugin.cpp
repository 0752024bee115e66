// A minimal FFGL plug-in that copies its input to the host framebuffer unchanged: the renderer's I/O
// path alone, in tests and benchmarks. For the failure paths it refuses to instantiate with
// KF_FAKE_FAIL=instantiate, and fails frame N with KF_FAKE_FAIL=frame:N; KF_FAKE_SLOW=MS makes each frame
// take that many milliseconds, to catch the renderer in the middle of one.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ffgl/FFGLAbi.h"

namespace {

ffgl::PluginInfoStruct gInfo = {2, 1, {'P', 'A', 'S', 'S'}, "Pass-through", ffgl::FF_EFFECT};

struct Instance {
    int frames = 0;
    GLuint readFbo = 0;
};

void copyInputToHost(Instance& inst, const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures < 1 || !frame.inputTextures || !frame.inputTextures[0])
        return;
    const ffgl::FFGLTextureStruct& input = *frame.inputTextures[0];
    GLint savedRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, inst.readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, input.Handle, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame.HostFBO);
    const GLint w = GLint(input.Width), h = GLint(input.Height);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(savedRead));
}

int failAtFrame() {
    const char* e = std::getenv("KF_FAKE_FAIL");
    if (e && std::strncmp(e, "frame:", 6) == 0)
        return std::atoi(e + 6);
    return -1;
}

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
        return ffgl::uintResult(0);
    case ffgl::FF_INITIALISE_V2:
    case ffgl::FF_DEINITIALISE:
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    case ffgl::FF_INSTANTIATE_GL: {
        const char* e = std::getenv("KF_FAKE_FAIL");
        if (e && std::strcmp(e, "instantiate") == 0)
            return ffgl::pointerResult(ffgl::failPointer());
        auto* inst = new Instance;
        glGenFramebuffers(1, &inst->readFbo);
        return ffgl::pointerResult(inst);
    }
    case ffgl::FF_DEINSTANTIATE_GL: {
        auto* inst = static_cast<Instance*>(instance);
        glDeleteFramebuffers(1, &inst->readFbo);
        delete inst;
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    }
    case ffgl::FF_PROCESS_OPENGL: {
        auto* inst = static_cast<Instance*>(instance);
        const int n = inst->frames++;
        if (n == failAtFrame())
            return ffgl::uintResult(ffgl::FF_FAIL);
        slowDownWhenAsked();
        copyInputToHost(*inst, *static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue));
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    }
    case ffgl::FF_SET_TIME:
    case ffgl::FF_SET_BEATINFO:
    case ffgl::FF_SET_HOSTINFO:
        return ffgl::uintResult(ffgl::FF_SUCCESS);
    default:
        return ffgl::uintResult(ffgl::FF_FAIL);
    }
}
