#include "gl/Loader.h"

#include "gl/EntryPoints.h"
#include "gl/GL.h"

#include <mutex>

namespace kf::gl {
namespace {

bool RequiredEntryPointsPresent() {
#define KF_PRESENT(entryPoint) &&entryPoint != nullptr
    return true KF_GL_ENTRY_POINTS(KF_PRESENT);
#undef KF_PRESENT
}

bool Load() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW built for GLX reports a missing X display after it has loaded the GL entry points of
    // an EGL context; what matters is that the ones we call are there.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
        return false;
    glGetError(); // glewInit may leave an error behind on core profiles
    return true;
}

} // namespace

bool LoadEntryPointsOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = Load(); });
    return loaded && RequiredEntryPointsPresent();
}

} // namespace kf::gl
