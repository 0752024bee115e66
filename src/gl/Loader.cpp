#include "gl/Loader.h"

#include "gl/GL.h"

#include <mutex>

namespace kf::gl {
namespace {

// Every entry point the plug-in calls beyond GL 1.1.
bool RequiredEntryPointsPresent() {
    const void* required[] = {
        reinterpret_cast<const void*>(glCreateProgram),
        reinterpret_cast<const void*>(glCreateShader),
        reinterpret_cast<const void*>(glShaderSource),
        reinterpret_cast<const void*>(glCompileShader),
        reinterpret_cast<const void*>(glLinkProgram),
        reinterpret_cast<const void*>(glUseProgram),
        reinterpret_cast<const void*>(glGetUniformLocation),
        reinterpret_cast<const void*>(glUniform1f),
        reinterpret_cast<const void*>(glGenVertexArrays),
        reinterpret_cast<const void*>(glBindVertexArray),
        reinterpret_cast<const void*>(glGenBuffers),
        reinterpret_cast<const void*>(glBufferData),
        reinterpret_cast<const void*>(glGenFramebuffers),
        reinterpret_cast<const void*>(glBindFramebuffer),
        reinterpret_cast<const void*>(glFramebufferTexture2D),
        reinterpret_cast<const void*>(glCheckFramebufferStatus),
        reinterpret_cast<const void*>(glDrawBuffers),
        reinterpret_cast<const void*>(glActiveTexture),
        reinterpret_cast<const void*>(glGenQueries),
    };
    for (const void* entry : required)
        if (!entry)
            return false;
    return true;
}

bool Load() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // GLEW built for GLX reports a missing X display after it has loaded the GL entry points of
    // an EGL context; what matters is that the ones we call are there.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
        return false;
    glGetError(); // glewInit may leave an error behind on core profiles
    return RequiredEntryPointsPresent();
}

} // namespace

bool LoadEntryPointsOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = Load(); });
    return loaded;
}

} // namespace kf::gl
