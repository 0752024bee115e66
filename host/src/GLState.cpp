/*
 * Records a chosen set of OpenGL state so that two moments can be compared and the differences put
 * into words. The capture reads the current context into a snapshot; comparing and printing then
 * use the stored values alone and need no context. Capture, equality, diff and description cover
 * the same fields, so a field added to one has to be added to the others, or a change would go
 * unnoticed or unexplained.
 */
#include "kfhost/GLState.h"

#include <GL/glew.h>

#include <sstream>
#include <string>

namespace kfhost {

GLStateSnapshot captureGLState() {
    GLStateSnapshot s;
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    // GL reports the 2D binding of the active unit only, so each unit is made active in turn. The
    // unit that was active is saved before the loop and put back after it, which leaves the
    // context as it was found.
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
    glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &s.copyReadBuffer);
    glGetIntegerv(GL_COPY_WRITE_BUFFER_BINDING, &s.copyWriteBuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor.data());
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (size_t c = 0; c < 4; ++c)
        s.colorMask[c] = mask[c] == GL_TRUE;
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    return s;
}

// Clear colours are compared exactly, with no tolerance, so even the smallest change makes two
// snapshots unequal.
bool GLStateSnapshot::operator==(const GLStateSnapshot& o) const {
    return program == o.program && activeTexture == o.activeTexture && texture2D == o.texture2D &&
           vertexArray == o.vertexArray && arrayBuffer == o.arrayBuffer &&
           drawFramebuffer == o.drawFramebuffer && readFramebuffer == o.readFramebuffer &&
           viewport == o.viewport && copyReadBuffer == o.copyReadBuffer && copyWriteBuffer == o.copyWriteBuffer &&
           clearColor == o.clearColor && colorMask == o.colorMask && blend == o.blend && depthTest == o.depthTest &&
           cullFace == o.cullFace && scissorTest == o.scissorTest;
}

// This snapshot is the earlier one and the argument the later. Each difference adds a line such as
// "program: 3 -> 0", and snapshots with no differences give an empty string.
std::string GLStateSnapshot::diff(const GLStateSnapshot& a) const {
    std::ostringstream out;
    // Takes long so that GL names and flags share one path; a flag prints as 0 or 1.
    auto field = [&](const char* name, long before, long after) {
        if (before != after)
            out << name << ": " << before << " -> " << after << "\n";
    };
    field("program", program, a.program);
    // Texture unit names are consecutive enum values, so subtracting GL_TEXTURE0 gives the unit
    // number: GL_TEXTURE2 is shown as 2.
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
    field("copy read buffer", copyReadBuffer, a.copyReadBuffer);
    field("copy write buffer", copyWriteBuffer, a.copyWriteBuffer);
    for (size_t c = 0; c < 4; ++c) {
        if (clearColor[c] != a.clearColor[c])
            out << "clear colour channel " << c << ": " << clearColor[c] << " -> " << a.clearColor[c] << "\n";
        // The joined name is a temporary that lives until the call ends, which is long enough
        // because field prints it and does not keep the pointer.
        field(("colour mask channel " + std::to_string(c)).c_str(), colorMask[c], a.colorMask[c]);
    }
    field("blend", blend, a.blend);
    field("depth test", depthTest, a.depthTest);
    field("cull face", cullFace, a.cullFace);
    field("scissor test", scissorTest, a.scissorTest);
    return out.str();
}

// Writes the whole snapshot as one line with no line break at its end. The viewport reads like
// "0,0,640x480", and the colour mask is four digits in red, green, blue, alpha order, so 1110
// means alpha is not written.
std::string GLStateSnapshot::describe() const {
    std::ostringstream out;
    out << "program " << program << ", active unit " << (activeTexture - GL_TEXTURE0) << ", textures [";
    for (int u = 0; u < kUnits; ++u)
        out << (u ? " " : "") << texture2D[size_t(u)];
    out << "], vao " << vertexArray << ", array buffer " << arrayBuffer << ", draw fbo " << drawFramebuffer
        << ", read fbo " << readFramebuffer << ", viewport " << viewport[0] << "," << viewport[1] << ","
        << viewport[2] << "x" << viewport[3] << ", copy read/write buffers " << copyReadBuffer << "/" << copyWriteBuffer
        << ", clear colour " << clearColor[0] << "," << clearColor[1] << "," << clearColor[2] << "," << clearColor[3]
        << ", colour mask " << colorMask[0] << colorMask[1] << colorMask[2] << colorMask[3] << ", blend " << blend
        << ", depth " << depthTest << ", cull " << cullFace << ", scissor " << scissorTest;
    return out.str();
}

} // namespace kfhost
