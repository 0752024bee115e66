#include "kfhost/GLCensus.h"

#include <GL/glew.h>

#include <algorithm>

namespace kfhost {
namespace {

// A driver that never reuses names hands out a fresh name above every earlier one; one that reuses them
// hands out the lowest free name, so its live names stay below the most objects ever alive at once. Probing
// up to the larger of a fresh name and a floor well above any such peak sees every live object either way.
constexpr GLuint kProbeFloor = 4096;

template <typename IsObject> int CountNames(GLuint highest, IsObject isObject) {
    int live = 0;
    for (GLuint name = 1; name <= highest; ++name)
        live += isObject(name) == GL_TRUE ? 1 : 0;
    return live;
}

template <typename Generate, typename Delete> GLuint ProbeLimit(Generate generate, Delete remove) {
    GLuint fresh = 0;
    generate(1, &fresh);
    remove(1, &fresh);
    return std::max(fresh, kProbeFloor);
}

GLuint ShaderNameLimit() {
    const GLuint fresh = glCreateShader(GL_VERTEX_SHADER);
    glDeleteShader(fresh);
    return std::max(fresh, kProbeFloor);
}

} // namespace

bool GLObjectCensus::operator==(const GLObjectCensus& o) const {
    return programs == o.programs && shaders == o.shaders && textures == o.textures &&
           framebuffers == o.framebuffers && renderbuffers == o.renderbuffers &&
           vertexArrays == o.vertexArrays && buffers == o.buffers && queries == o.queries;
}

std::string GLObjectCensus::describe() const {
    return "programs " + std::to_string(programs) + ", shaders " + std::to_string(shaders) + ", textures " +
           std::to_string(textures) + ", framebuffers " + std::to_string(framebuffers) + ", renderbuffers " +
           std::to_string(renderbuffers) + ", vertex arrays " + std::to_string(vertexArrays) + ", buffers " +
           std::to_string(buffers) + ", queries " + std::to_string(queries);
}

GLObjectCensus takeGLObjectCensus() {
    GLObjectCensus census;
    const GLuint shaderLimit = ShaderNameLimit(); // programs and shaders share one namespace
    census.programs = CountNames(shaderLimit, [](GLuint n) { return glIsProgram(n); });
    census.shaders = CountNames(shaderLimit, [](GLuint n) { return glIsShader(n); });
    census.textures = CountNames(ProbeLimit(glGenTextures, glDeleteTextures), glIsTexture);
    census.framebuffers = CountNames(ProbeLimit(glGenFramebuffers, glDeleteFramebuffers), glIsFramebuffer);
    census.renderbuffers =
        CountNames(ProbeLimit(glGenRenderbuffers, glDeleteRenderbuffers), glIsRenderbuffer);
    census.vertexArrays = CountNames(ProbeLimit(glGenVertexArrays, glDeleteVertexArrays), glIsVertexArray);
    census.buffers = CountNames(ProbeLimit(glGenBuffers, glDeleteBuffers), glIsBuffer);
    census.queries = CountNames(ProbeLimit(glGenQueries, glDeleteQueries), glIsQuery);
    return census;
}

} // namespace kfhost
