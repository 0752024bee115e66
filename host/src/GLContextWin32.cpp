// The context a Windows VJ host gives its plug-ins: OpenGL 4.1 core through WGL, on a window that is
// never shown (WGL needs a device context with a GL pixel format; each context gets its own window).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "kfhost/GLContext.h"

#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstdio>

namespace kfhost {
namespace {

const wchar_t kWindowClass[] = L"KfhostHiddenGLWindow";

// Builds a message such as "CreateWindowEx failed (error 5)". GetLastError is read here, so this
// has to run before a further Win32 call can replace the code. With a ten-digit code the suffix
// takes 19 characters plus the terminator, so 32 bytes hold it.
std::string failure(const char* what) {
    char code[32];
    std::snprintf(code, sizeof code, " (error %lu)", GetLastError());
    return std::string(what) + " failed" + code;
}

bool registerWindowClass() {
    // The lambda runs on the first call only, and its result, good or bad, is kept for later
    // calls. A class that already exists counts as success.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// The window is looked up from its DC, so callers need to keep only the HDC. The lookup comes
// first because a released DC no longer leads to its window.
void destroyWindowDC(HDC dc) {
    HWND window = WindowFromDC(dc);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

bool setGLPixelFormat(HDC dc) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // ChoosePixelFormat gives the nearest match to the request, not necessarily an exact one, and
    // 0 on failure.
    const int format = ChoosePixelFormat(dc, &pfd);
    return format != 0 && SetPixelFormat(dc, format, &pfd);
}

// On success the caller owns both the DC and the window behind it and gives them back through
// destroyWindowDC. On failure the result is null and error says why.
HDC createHiddenWindowDC(std::string& error) {
    if (!registerWindowClass()) {
        error = failure("RegisterClass");
        return nullptr;
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"kfhost", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        error = failure("CreateWindowEx");
        return nullptr;
    }
    HDC dc = GetDC(window);
    if (!dc || !setGLPixelFormat(dc)) {
        // The message is built before the clean-up, whose own calls could overwrite the last
        // error.
        error = failure("SetPixelFormat");
        ReleaseDC(window, dc);
        DestroyWindow(window);
        return nullptr;
    }
    return dc;
}

// wglCreateContextAttribsARB is an extension: its address comes from a legacy context made current for
// the moment. Whatever context the caller had current stays current.
PFNWGLCREATECONTEXTATTRIBSARBPROC loadCreateContextAttribs(HDC dc) {
    HGLRC legacy = wglCreateContext(dc);
    if (!legacy)
        return nullptr;
    HDC previousDC = wglGetCurrentDC();
    HGLRC previous = wglGetCurrentContext();
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = nullptr;
    if (wglMakeCurrent(dc, legacy))
        create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    // With no earlier context both values are null, which leaves nothing current. Either way the
    // legacy context is no longer current when it is deleted.
    wglMakeCurrent(previousDC, previous);
    wglDeleteContext(legacy);
    return create;
}

HGLRC createCoreContext(HDC dc, const GLContext::Options& options, std::string& error) {
    PFNWGLCREATECONTEXTATTRIBSARBPROC create = loadCreateContextAttribs(dc);
    if (!create) {
        error = "the driver offers no wglCreateContextAttribsARB";
        return nullptr;
    }
    // Name and value pairs, closed by a single 0.
    const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB,
                              options.major,
                              WGL_CONTEXT_MINOR_VERSION_ARB,
                              options.minor,
                              WGL_CONTEXT_PROFILE_MASK_ARB,
                              WGL_CONTEXT_CORE_PROFILE_BIT_ARB,
                              WGL_CONTEXT_FLAGS_ARB,
                              options.debug ? WGL_CONTEXT_DEBUG_BIT_ARB : 0,
                              0};
    HGLRC share = options.shareWith ? static_cast<HGLRC>(options.shareWith->handle()) : nullptr;
    HGLRC context = create(dc, share, attributes);
    if (!context)
        error = failure("wglCreateContextAttribsARB") + " (OpenGL " + std::to_string(options.major) + "." +
                std::to_string(options.minor) + " core profile)";
    return context;
}

// The context goes before the window, since it was made for that window's DC. It is deselected
// first only if it is the current one, so another current context is left alone.
void destroyContext(HDC dc, HGLRC context) {
    if (wglGetCurrentContext() == context)
        wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    destroyWindowDC(dc);
}

} // namespace

bool initGlew(std::string* error) {
    // Has to be set before glewInit, which reads it to decide how widely to load entry points.
    // glewInit itself needs a current context.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result == GLEW_OK)
        return true;
    if (error)
        *error = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(result));
    return false;
}

GLContext::GLContext() : GLContext(Options{}) {}

std::vector<GLDevice> listGLDevices(std::string* error) {
    if (error)
        *error = "WGL offers no device enumeration; the context runs on the display's GPU";
    return {};
}

GLContext::GLContext(const Options& options) {
    if (options.device != kAnyDevice) {
        error_ = "WGL cannot choose a GL device";
        return;
    }
    HDC dc = createHiddenWindowDC(error_);
    if (!dc)
        return;
    HGLRC context = createCoreContext(dc, options, error_);
    if (!context) {
        destroyWindowDC(dc);
        return;
    }
    // makeCurrent reads these two members, so they are set before it is called. If a later step
    // fails they go back to null, and the destructor then has nothing to destroy a second time.
    display_ = dc;
    context_ = context;
    std::string glewError;
    if (!makeCurrent() || !initGlew(&glewError)) {
        // An empty glewError means makeCurrent failed, and it has already put its own message in
        // error_.
        if (!glewError.empty())
            error_ = glewError;
        destroyContext(dc, context);
        display_ = context_ = nullptr;
        return;
    }
    readVersion();
}

GLContext::~GLContext() {
    if (context_)
        destroyContext(static_cast<HDC>(display_), static_cast<HGLRC>(context_));
}

bool GLContext::makeCurrent() {
    if (!context_)
        return false;
    if (!wglMakeCurrent(static_cast<HDC>(display_), static_cast<HGLRC>(context_))) {
        error_ = failure("wglMakeCurrent");
        return false;
    }
    return true;
}

void GLContext::releaseCurrent() {
    wglMakeCurrent(nullptr, nullptr);
}

bool GLContext::isCurrent() const {
    // Without the null test, an object with no context would count as current whenever the thread
    // has none, since both handles would be null.
    return context_ && wglGetCurrentContext() == context_;
}

} // namespace kfhost
