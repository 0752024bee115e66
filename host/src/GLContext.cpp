#include "kfhost/GLContext.h"

#include <GL/glew.h>
// glew.h before EGL: EGL headers pull in GL types glew must define first.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <mutex>

namespace kfhost {
namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

const char* eglErrorName(EGLint e) {
    switch (e) {
    case EGL_SUCCESS:
        return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
        return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
        return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
        return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
        return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
        return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
        return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY:
        return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
        return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
        return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE:
        return "EGL_BAD_SURFACE";
    default:
        return "EGL error";
    }
}

std::string eglFailure(const char* what) {
    EGLint e = eglGetError();
    char buf[32];
    snprintf(buf, sizeof buf, " (0x%04X)", static_cast<unsigned>(e));
    return std::string(what) + " failed: " + eglErrorName(e) + buf;
}

// One surfaceless display per process, initialised once and shared by every context.
std::mutex gDisplayLock;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
int gDisplayUsers = 0;

EGLDisplay acquireDisplay(std::string& error) {
    std::lock_guard<std::mutex> lock(gDisplayLock);
    if (gDisplay != EGL_NO_DISPLAY) {
        ++gDisplayUsers;
        return gDisplay;
    }
    EGLDisplay d = EGL_NO_DISPLAY;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYPROC>(eglGetProcAddress("eglGetPlatformDisplay"));
    if (getPlatformDisplay)
        d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) {
        auto getPlatformDisplayExt =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplayExt)
            d = getPlatformDisplayExt(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (d == EGL_NO_DISPLAY) {
        error = "no EGL surfaceless display (EGL_MESA_platform_surfaceless; is libegl-mesa0 installed?): " +
                eglFailure("eglGetPlatformDisplay");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) {
        error = eglFailure("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    gDisplay = d;
    gDisplayUsers = 1;
    return d;
}

// The display stays initialised once made, even after its last context is gone: eglTerminate would unload
// Mesa's driver, whose small still-reachable allocations then show up as unsymbolised leaks under
// LeakSanitizer, and the next context would pay for loading the driver again.
void releaseDisplay() {
    std::lock_guard<std::mutex> lock(gDisplayLock);
    if (gDisplayUsers > 0)
        --gDisplayUsers;
}

} // namespace

bool initGlew(std::string* error) {
    glewExperimental = GL_TRUE;
    GLenum r = glewInit();
    // Debian's GLEW is built for GLX: under EGL with no X display it loads every GL entry point and then
    // answers GLEW_ERROR_NO_GLX_DISPLAY (4). Accept that case when the entry points we use are present.
    if (r != GLEW_OK && r != GLEW_ERROR_NO_GLX_DISPLAY) {
        if (error)
            *error = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(r));
        return false;
    }
    const bool have = glGenFramebuffers && glBindFramebuffer && glFramebufferTexture2D &&
                      glCheckFramebufferStatus && glDeleteFramebuffers && glGenVertexArrays &&
                      glBindVertexArray && glActiveTexture && glUseProgram && glGetStringi &&
                      glBlitFramebuffer && glGenBuffers && glBindBuffer;
    if (!have) {
        if (error)
            *error = "glewInit left GL 3+ entry points missing (code " + std::to_string(r) + ")";
        return false;
    }
    return true;
}

GLContext::GLContext() : GLContext(Options{}) {}

GLContext::GLContext(const Options& options) {
    EGLDisplay d = acquireDisplay(error_);
    if (d == EGL_NO_DISPLAY)
        return;
    display_ = d;

    const char* ext = eglQueryString(d, EGL_EXTENSIONS);
    std::string exts = ext ? ext : "";
    if (exts.find("EGL_KHR_surfaceless_context") == std::string::npos) {
        error_ = "EGL display lacks EGL_KHR_surfaceless_context";
        releaseDisplay();
        display_ = nullptr;
        return;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error_ = eglFailure("eglBindAPI(EGL_OPENGL_API)");
        releaseDisplay();
        display_ = nullptr;
        return;
    }
    // A config-less context when available (Mesa has EGL_KHR_no_config_context), else the first config.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (exts.find("EGL_KHR_no_config_context") == std::string::npos &&
        exts.find("EGL_MESA_configless_context") == std::string::npos) {
        const EGLint cfgAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint n = 0;
        if (!eglChooseConfig(d, cfgAttrs, &config, 1, &n) || n < 1) {
            error_ = eglFailure("eglChooseConfig");
            releaseDisplay();
            display_ = nullptr;
            return;
        }
    }
    EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                      options.major,
                      EGL_CONTEXT_MINOR_VERSION,
                      options.minor,
                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                      EGL_CONTEXT_OPENGL_DEBUG,
                      options.debug ? EGL_TRUE : EGL_FALSE,
                      EGL_NONE};
    EGLContext share =
        options.shareWith ? static_cast<EGLContext>(options.shareWith->handle()) : EGL_NO_CONTEXT;
    EGLContext ctx = eglCreateContext(d, config, share, attrs);
    if (ctx == EGL_NO_CONTEXT) {
        error_ = eglFailure("eglCreateContext");
        error_ += " (OpenGL " + std::to_string(options.major) + "." + std::to_string(options.minor) +
                  " core profile)";
        releaseDisplay();
        display_ = nullptr;
        return;
    }
    context_ = ctx;
    if (!makeCurrent()) {
        std::string e = error_;
        eglDestroyContext(d, ctx);
        context_ = nullptr;
        releaseDisplay();
        display_ = nullptr;
        error_ = e;
        return;
    }
    std::string glewError;
    if (!initGlew(&glewError)) {
        releaseCurrent();
        eglDestroyContext(d, ctx);
        context_ = nullptr;
        releaseDisplay();
        display_ = nullptr;
        error_ = glewError;
        return;
    }
    readVersion();
}

GLContext::~GLContext() {
    if (!context_)
        return;
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        releaseCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
    context_ = nullptr;
    releaseDisplay();
}

bool GLContext::makeCurrent() {
    if (!context_)
        return false;
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_))) {
        error_ = eglFailure("eglMakeCurrent (surfaceless)");
        return false;
    }
    return true;
}

void GLContext::releaseCurrent() {
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY)
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GLContext::isCurrent() const {
    return context_ && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

} // namespace kfhost
