#include "kfhost/GLState.h"

#include <GL/glew.h>

#include <sstream>

namespace kfhost {

GLStateSnapshot captureGLState() {
    GLStateSnapshot s;
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    for (int u = 0; u < GLStateSnapshot::kUnits; ++u) {
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D[size_t(u)]);
    }
    glActiveTexture(GLenum(s.activeTexture));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    return s;
}

bool GLStateSnapshot::operator==(const GLStateSnapshot& o) const {
    return program == o.program && activeTexture == o.activeTexture && texture2D == o.texture2D &&
           vertexArray == o.vertexArray && arrayBuffer == o.arrayBuffer &&
           drawFramebuffer == o.drawFramebuffer && readFramebuffer == o.readFramebuffer &&
           viewport == o.viewport && blend == o.blend && depthTest == o.depthTest && cullFace == o.cullFace;
}

std::string GLStateSnapshot::diff(const GLStateSnapshot& a) const {
    std::ostringstream out;
    auto field = [&](const char* name, long before, long after) {
        if (before != after)
            out << name << ": " << before << " -> " << after << "\n";
    };
    field("program", program, a.program);
    if (activeTexture != a.activeTexture)
        out << "active texture unit: " << (activeTexture - GL_TEXTURE0) << " -> "
            << (a.activeTexture - GL_TEXTURE0) << "\n";
    for (int u = 0; u < kUnits; ++u) {
        if (texture2D[size_t(u)] != a.texture2D[size_t(u)])
            out << "texture 2D on unit " << u << ": " << texture2D[size_t(u)] << " -> "
                << a.texture2D[size_t(u)] << "\n";
    }
    field("vertex array", vertexArray, a.vertexArray);
    field("array buffer", arrayBuffer, a.arrayBuffer);
    field("draw framebuffer", drawFramebuffer, a.drawFramebuffer);
    field("read framebuffer", readFramebuffer, a.readFramebuffer);
    if (viewport != a.viewport)
        out << "viewport: " << viewport[0] << "," << viewport[1] << "," << viewport[2] << "x" << viewport[3]
            << " -> " << a.viewport[0] << "," << a.viewport[1] << "," << a.viewport[2] << "x" << a.viewport[3]
            << "\n";
    field("blend", blend, a.blend);
    field("depth test", depthTest, a.depthTest);
    field("cull face", cullFace, a.cullFace);
    return out.str();
}

std::string GLStateSnapshot::describe() const {
    std::ostringstream out;
    out << "program " << program << ", active unit " << (activeTexture - GL_TEXTURE0) << ", textures [";
    for (int u = 0; u < kUnits; ++u)
        out << (u ? " " : "") << texture2D[size_t(u)];
    out << "], vao " << vertexArray << ", array buffer " << arrayBuffer << ", draw fbo " << drawFramebuffer
        << ", read fbo " << readFramebuffer << ", viewport " << viewport[0] << "," << viewport[1] << ","
        << viewport[2] << "x" << viewport[3] << ", blend " << blend << ", depth " << depthTest << ", cull "
        << cullFace;
    return out.str();
}

} // namespace kfhost
