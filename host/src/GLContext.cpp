/*
 * Makes an OpenGL core context with no window or surface through EGL and loads the GL entry points
 * through GLEW. The constructor enumerates the EGL devices, turns a chosen one into an initialised
 * display and hands that to createOn, which creates the context, makes it current and sets up
 * GLEW. Without a requested device, hardware devices are tried in the driver's order and the
 * surfaceless platform comes last. The helpers return an empty value or false on failure and leave
 * a message in a string, which ends up in error_. Current-context state belongs to the calling
 * thread, so making current, releasing and isCurrent concern that thread alone.
 */
#include "kfhost/GLContext.h"

#include <GL/glew.h>
// glew.h before EGL: EGL headers pull in GL types glew must define first.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace kfhost {
namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
// Defined here for EGL headers that lack the Mesa platform constant.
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

// Must run straight after the failing call: eglGetError reports the last EGL call on this thread
// and resets the stored code. A mismatch gives for example "eglCreateContext failed: EGL_BAD_MATCH
// (0x3009)"; a code without a case above still shows its number.
std::string eglFailure(const char* what) {
    EGLint e = eglGetError();
    char buf[32];
    snprintf(buf, sizeof buf, " (0x%04X)", static_cast<unsigned>(e));
    return std::string(what) + " failed: " + eglErrorName(e) + buf;
}

#ifndef EGL_MESA_device_software
#define EGL_MESA_device_software 1
#endif

// Matches whole names by padding the list and the name with spaces. A plain search would find
// EGL_EXT_device_drm inside EGL_EXT_device_drm_render_node. A null list counts as empty, so
// callers can pass a query's answer on unchecked.
bool hasExtension(const char* list, const std::string& name) {
    std::string padded = " " + std::string(list ? list : "") + " ";
    return padded.find(" " + name + " ") != std::string::npos;
}

// EGL may return a non-null pointer even for a function the driver does not support, so a pointer
// alone does not prove an extension is there.
template <typename Proc> Proc eglProc(const char* name) {
    return reinterpret_cast<Proc>(eglGetProcAddress(name));
}

// The devices as EGL enumerates them; empty when the client lacks device enumeration or platform
// displays on devices.
std::vector<EGLDeviceEXT> enumerateDevices(std::string& error) {
    // Client extensions are asked for with no display, since devices are found before any display
    // exists. The answer may be null, which hasExtension takes as no extensions.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto queryDevices = eglProc<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    if (!hasExtension(client, "EGL_EXT_device_enumeration") ||
        !hasExtension(client, "EGL_EXT_platform_device") || !queryDevices) {
        error = "the EGL driver offers no device enumeration (EGL_EXT_device_enumeration, "
                "EGL_EXT_platform_device)";
        return {};
    }
    EGLint count = 0;
    // The first call passes no array and only asks for the count, which sizes the vector for the
    // second.
    if (!queryDevices(0, nullptr, &count) || count <= 0) {
        error = "the EGL driver lists no devices";
        return {};
    }
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    if (!queryDevices(count, devices.data(), &count)) {
        error = eglFailure("eglQueryDevicesEXT");
        return {};
    }
    // The second call writes back how many devices it really stored. If 3 were announced and 2
    // delivered, the empty third entry is cut off here.
    devices.resize(static_cast<size_t>(count));
    return devices;
}

// Works on the bare device, without initialising a display, so listing devices starts no driver
// display. A device whose strings cannot be queried is reported as hardware with an empty node.
GLDevice describeDevice(EGLDeviceEXT device, int index) {
    auto queryString = eglProc<PFNEGLQUERYDEVICESTRINGEXTPROC>("eglQueryDeviceStringEXT");
    GLDevice d;
    d.index = index;
    const char* extensions = queryString ? queryString(device, EGL_EXTENSIONS) : nullptr;
    d.software = hasExtension(extensions, "EGL_MESA_device_software");
    // The device file is queried only where the extension defines it; elsewhere the attribute
    // would be an EGL error.
    const char* node = hasExtension(extensions, "EGL_EXT_device_drm") && queryString
                           ? queryString(device, EGL_DRM_DEVICE_FILE_EXT)
                           : nullptr;
    d.node = node ? node : "";
    return d;
}

// Displays are initialised on first use and never terminated: eglTerminate would unload the driver,
// whose small still-reachable allocations then show up as unsymbolised leaks under LeakSanitizer, and the
// next context would pay for loading the driver again. Initialising an initialised display is a no-op.
EGLDisplay initialised(EGLDisplay d, std::string& error) {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) {
        error = eglFailure("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    return d;
}

EGLDisplay deviceDisplay(EGLDeviceEXT device, std::string& error) {
    auto getPlatformDisplay = eglProc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    EGLDisplay d =
        getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr) : EGL_NO_DISPLAY;
    if (d == EGL_NO_DISPLAY) {
        error = eglFailure("eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT)");
        return EGL_NO_DISPLAY;
    }
    return initialised(d, error);
}

EGLDisplay surfacelessDisplay(std::string& error) {
    EGLDisplay d = EGL_NO_DISPLAY;
    if (auto getPlatformDisplay = eglProc<PFNEGLGETPLATFORMDISPLAYPROC>("eglGetPlatformDisplay"))
        d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // The core EGL 1.5 entry point is tried first, then the older extension one.
    if (d == EGL_NO_DISPLAY) {
        if (auto getPlatformDisplayExt = eglProc<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT"))
            d = getPlatformDisplayExt(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (d == EGL_NO_DISPLAY) {
        error = "no EGL surfaceless display (EGL_MESA_platform_surfaceless; is libegl-mesa0 installed?): " +
                eglFailure("eglGetPlatformDisplay");
        return EGL_NO_DISPLAY;
    }
    return initialised(d, error);
}

// A config to create the context with: none where the display allows config-less contexts (Mesa),
// else the first one that renders OpenGL.
bool chooseConfig(EGLDisplay d, const std::string& extensions, EGLConfig& config, std::string& error) {
    config = EGL_NO_CONFIG_KHR;
    if (hasExtension(extensions.c_str(), "EGL_KHR_no_config_context") ||
        hasExtension(extensions.c_str(), "EGL_MESA_configless_context"))
        return true;
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint n = 0;
    // eglChooseConfig can succeed with zero matches, so n is checked as well.
    if (!eglChooseConfig(d, attributes, &config, 1, &n) || n < 1) {
        error = eglFailure("eglChooseConfig");
        return false;
    }
    return true;
}

EGLContext createCoreContext(EGLDisplay d, const GLContext::Options& options, std::string& error) {
    const char* ext = eglQueryString(d, EGL_EXTENSIONS);
    const std::string extensions = ext ? ext : "";
    // makeCurrent binds the context with no draw or read surface, which EGL permits only with this
    // extension.
    if (!hasExtension(ext, "EGL_KHR_surfaceless_context")) {
        error = "EGL display lacks EGL_KHR_surfaceless_context";
        return EGL_NO_CONTEXT;
    }
    // The bound API is per-thread state that eglCreateContext reads, and it starts as OpenGL ES.
    // Without this call the desktop profile attributes below would not fit the context being made.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = eglFailure("eglBindAPI(EGL_OPENGL_API)");
        return EGL_NO_CONTEXT;
    }
    EGLConfig config;
    if (!chooseConfig(d, extensions, config, error))
        return EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 options.major,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 options.minor,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 options.debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    // EGL refuses to share between contexts of different displays, so the share context has to
    // come from the display used here.
    EGLContext share =
        options.shareWith ? static_cast<EGLContext>(options.shareWith->handle()) : EGL_NO_CONTEXT;
    EGLContext ctx = eglCreateContext(d, config, share, attributes);
    if (ctx == EGL_NO_CONTEXT)
        error = eglFailure("eglCreateContext") + " (OpenGL " + std::to_string(options.major) + "." +
                std::to_string(options.minor) + " core profile)";
    return ctx;
}

} // namespace

bool initGlew(std::string* error) {
    // Has to be set before glewInit, which reads it to load entry points that a core profile does
    // not announce through the old extension string.
    glewExperimental = GL_TRUE;
    GLenum r = glewInit();
    // Debian's GLEW is built for GLX: under EGL with no X display it loads every GL entry point and then
    // answers GLEW_ERROR_NO_GLX_DISPLAY (4). Accept that case when the entry points we use are present.
    if (r != GLEW_OK && r != GLEW_ERROR_NO_GLX_DISPLAY) {
        if (error)
            *error = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(r));
        return false;
    }
    // These names are GLEW function pointers, so the test is for null and calls nothing. It runs
    // after GLEW_OK too, not just after the accepted GLX answer.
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

// *error is assigned on success too, and is then empty. The index stored in each entry is its
// place in the enumeration, which is what Options::device selects.
std::vector<GLDevice> listGLDevices(std::string* error) {
    std::string e;
    const std::vector<EGLDeviceEXT> devices = enumerateDevices(e);
    if (error)
        *error = e;
    std::vector<GLDevice> list;
    for (size_t i = 0; i < devices.size(); ++i)
        list.push_back(describeDevice(devices[i], static_cast<int>(i)));
    return list;
}

GLContext::GLContext(const Options& options) {
    std::string listError;
    const std::vector<EGLDeviceEXT> devices = enumerateDevices(listError);
    if (options.device != kAnyDevice) {
        // With two devices, index 2 gives "no GL device 2: the EGL driver lists devices 0 .. 1".
        // With none, any index ends here with the enumeration's own message, and size() - 1 is not
        // evaluated.
        if (options.device < 0 || static_cast<size_t>(options.device) >= devices.size()) {
            error_ =
                "no GL device " + std::to_string(options.device) + ": " +
                (devices.empty() ? listError
                                 : "the EGL driver lists devices 0 .. " + std::to_string(devices.size() - 1));
            return;
        }
        // When the display fails, createOn returns false without touching error_, so the text
        // deviceDisplay put there survives and gets the prefix. An explicitly chosen device has no
        // fallback.
        if (!createOn(deviceDisplay(devices[size_t(options.device)], error_), options))
            error_ = "GL device " + std::to_string(options.device) + " is unusable: " + error_;
        return;
    }
    // A GPU when there is one; a device that cannot give a context is passed over.
    for (size_t i = 0; i < devices.size(); ++i) {
        // Software devices are left out so that a CPU renderer listed early cannot win over a GPU
        // listed later.
        if (describeDevice(devices[i], int(i)).software)
            continue;
        std::string deviceError;
        EGLDisplay d = deviceDisplay(devices[i], deviceError);
        if (d != EGL_NO_DISPLAY && createOn(d, options))
            return;
    }
    std::string surfacelessError;
    // surfacelessError is filled only when the display itself failed. If the display came up but
    // the context did not, createOn has already put the reason in error_.
    if (!createOn(surfacelessDisplay(surfacelessError), options) && !surfacelessError.empty())
        error_ = surfacelessError;
}

bool GLContext::createOn(void* display, const Options& options) {
    EGLDisplay d = static_cast<EGLDisplay>(display);
    if (d == EGL_NO_DISPLAY)
        return false;
    EGLContext ctx = createCoreContext(d, options, error_);
    if (ctx == EGL_NO_CONTEXT)
        return false;
    // Both members are set before makeCurrent, which reads them, and are nulled again on failure
    // so that ok() stays false and the next device starts afresh.
    display_ = d;
    context_ = ctx;
    std::string glewError;
    if (!makeCurrent() || !initGlew(&glewError)) {
        // A failed makeCurrent has written error_ itself and leaves glewError empty; only a GLEW
        // failure replaces the text.
        if (!glewError.empty())
            error_ = glewError;
        // EGL only marks a context for deletion while it is current, so it is released first. If
        // makeCurrent failed, another context may still be current, and that one is left alone.
        if (eglGetCurrentContext() == ctx)
            releaseCurrent();
        eglDestroyContext(d, ctx);
        display_ = context_ = nullptr;
        return false;
    }
    readVersion();
    // An earlier device may have left its message here, so success empties it.
    error_.clear();
    return true;
}

// Destroys the context but leaves its display initialised for later contexts.
GLContext::~GLContext() {
    if (!context_)
        return;
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_))
        releaseCurrent();
    eglDestroyContext(static_cast<EGLDisplay>(display_), static_cast<EGLContext>(context_));
    context_ = nullptr;
}

// Fails when the context is current on another thread, as EGL allows one thread at a time. error_
// is then set although ok() remains true.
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
    // The display is asked from EGL because the current context may belong to another GLContext.
    // With nothing current there is nothing to release.
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY)
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GLContext::isCurrent() const {
    // The null test matters: EGL answers a null context when none is current, which would equal
    // the context_ of a failed object.
    return context_ && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

} // namespace kfhost
