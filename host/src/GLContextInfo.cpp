// What every context reports about itself, whichever window system made it.
#include "kfhost/GLContext.h"

#include <GL/glew.h>

namespace kfhost {
namespace {

// glGetString returns null when the query fails, and building a std::string from null is
// undefined, so that case becomes an empty string.
std::string glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

} // namespace

void GLContext::readVersion() {
    // Stays 0 if the context does not know the query, which leaves core_ false.
    GLint mask = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &glMajor_);
    glGetIntegerv(GL_MINOR_VERSION, &glMinor_);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    core_ = (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    while (glGetError() != GL_NO_ERROR) {
    }
}

std::string GLContext::versionString() const {
    return ok() ? glString(GL_VERSION) : "";
}

std::string GLContext::rendererString() const {
    return ok() ? glString(GL_RENDERER) : "";
}

} // namespace kfhost
