/*
 * Stands in for the driver's eglGetCurrentContext, swapping one context's handle for another while
 * two process-wide atomics are set.
 */
#include "ReusedHandle.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<void*> g_context{nullptr};
std::atomic<void*> g_handle{nullptr};

using CurrentContextFn = EGLContext (*)();

CurrentContextFn DriverCurrentContext() {
    // RTLD_NEXT skips the definition below, which would otherwise end up calling itself without
    // end.
    static const auto driver = reinterpret_cast<CurrentContextFn>(dlsym(RTLD_NEXT, "eglGetCurrentContext"));
    return driver;
}

} // namespace

extern "C" __attribute__((visibility("default"))) EGLContext eglGetCurrentContext() {
    const EGLContext current = DriverCurrentContext()();
    if (current && current == g_context.load())
        return static_cast<EGLContext>(g_handle.load());
    return current;
}

namespace kfhard {

ReusedHandle::ReusedHandle(void* context, void* handle) {
    // The handle goes in first, so a lookup that matches the context finds its replacement already
    // stored.
    g_handle = handle;
    g_context = context;
}

ReusedHandle::~ReusedHandle() {
    // Reverse order: new lookups stop matching before the handle turns null.
    g_context = nullptr;
    g_handle = nullptr;
}

void* HandleSeenForCurrentContext() {
    return eglGetCurrentContext();
}

} // namespace kfhard
