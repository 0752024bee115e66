// A driver that gives a new context the handle of one the host destroyed: WGL reuses handle values, and an
// EGL or GLX allocator may hand back a freed address. Mesa's EGL rarely does so on its own, so the test
// program defines eglGetCurrentContext itself (exported, so the plug-in binds to it) and, while armed,
// answers the chosen handle whenever the chosen context is current. Everything else stays real.
#pragma once

namespace kfhard {

class ReusedHandle {
public:
    // From now on, `context` (an EGLContext) is seen under `handle` by everyone asking for the current one.
    ReusedHandle(void* context, void* handle);
    // Disarms: the context is seen under its own handle again.
    ~ReusedHandle();
    ReusedHandle(const ReusedHandle&) = delete;
    ReusedHandle& operator=(const ReusedHandle&) = delete;
};

// What eglGetCurrentContext answers now, as the plug-in sees it.
void* HandleSeenForCurrentContext();

} // namespace kfhard
