// Headless OpenGL 4.1 core context: through EGL on Linux (an enumerated GPU device, else Mesa's surfaceless
// platform), through WGL on a hidden window on Windows.
#pragma once

#include <string>
#include <vector>

namespace kfhost {

// One device the EGL driver enumerates (EGL_EXT_device_enumeration), in the driver's order.
struct GLDevice {
    int index = 0;
    bool software = false; // a CPU renderer such as Mesa's llvmpipe (EGL_MESA_device_software)
    std::string node;      // the DRM device file, when the driver names one
};

// The devices a context can be made on through EGL_EXT_platform_device. Empty with *error set where the
// driver offers no device enumeration (always so under WGL).
std::vector<GLDevice> listGLDevices(std::string* error = nullptr);

class GLContext {
public:
    static constexpr int kAnyDevice = -1;
    struct Options {
        int major = 4;
        int minor = 1;
        bool debug = false;
        // A live context whose textures, buffers and programs the new one shares, as hosts that move
        // plug-ins between their contexts arrange; null for a context of its own.
        const GLContext* shareWith = nullptr;
        // kAnyDevice: the first hardware device that gives a context, else Mesa's surfaceless platform.
        // Otherwise the index of a listGLDevices() entry, and only that device.
        int device = kAnyDevice;
    };

    // Creates the context and makes it current. Check ok() / error().
    GLContext();
    explicit GLContext(const Options& options);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }

    // Makes this context current on the calling thread.
    bool makeCurrent();
    // Releases whatever context is current on the calling thread.
    static void releaseCurrent();
    bool isCurrent() const;

    // The EGLContext or HGLRC, as an opaque handle (distinct for every live context).
    void* handle() const { return context_; }
    void* display() const { return display_; }

    // Strings of the current context (valid once ok()).
    std::string versionString() const;
    std::string rendererString() const;
    // Major/minor version and whether the profile is core, from glGetIntegerv.
    int majorVersion() const { return glMajor_; }
    int minorVersion() const { return glMinor_; }
    bool coreProfile() const { return core_; }

private:
    // EGL: makes the context on an initialised display (none: false) and makes it current.
    bool createOn(void* display, const Options& options);
    // Version and profile of the context just made current; clears the errors creation left behind.
    void readVersion();

    void* display_ = nullptr; // EGLDisplay, or the hidden window's HDC
    void* context_ = nullptr;
    std::string error_;
    int glMajor_ = 0;
    int glMinor_ = 0;
    bool core_ = false;
};

// Initialises GLEW for the current context (glewExperimental on). Debian's GLEW answers
// GLEW_ERROR_NO_GLX_DISPLAY under EGL after loading every entry point: that case is accepted when the
// entry points the host uses are present. Returns false with a message otherwise.
bool initGlew(std::string* error = nullptr);

} // namespace kfhost
