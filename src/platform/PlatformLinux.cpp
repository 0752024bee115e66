/*
 * Answers the platform questions for Linux through EGL, GLX, the C library and stat, each function
 * independent of the others and without stored state.
 */
#include "platform/Platform.h"

#include <EGL/egl.h>
#include <GL/glx.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

namespace kf::platform {

void* CurrentGLContext() {
    // Hosts on Linux run either EGL or GLX; whichever has a context current on this thread owns it.
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT)
        return egl;
    return glXGetCurrentContext();
}

uint64_t MonotonicNanoseconds() {
    using namespace std::chrono;
    // The steady clock's starting point is unspecified, so only differences between two readings
    // mean anything.
    return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

void DebuggerOutput(const std::string&) {}

std::string DocumentsFolder() {
    // A variable that is set but empty counts as unset. With only HOME=/home/me the answer is
    // /home/me/Documents, without a check that the folder exists.
    if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg)
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/Documents";
    return {};
}

bool EnvironmentVariableSet(const char* name) {
    return std::getenv(name) != nullptr;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing gives an empty string, which differs from nullopt.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool FileExists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) {
    return std::fopen(path.c_str(), "ab");
}

} // namespace kf::platform
