/*
 * Keeps a six-vertex rectangle in a buffer and draws it through a vertex array that remembers the
 * layout. Create has to succeed before either draw call, on the context that will draw; the
 * program and textures are the caller's to bind. Drawing leaves no vertex array bound.
 */
#include "gl/ScreenQuad.h"

#include "gl/ContextNames.h"

#include <cstddef>

namespace kf::gl {
namespace {

struct QuadVertex {
    float u, v;
    float x, y, z;
};

// Texture coordinates are (position + 1) / 2, so the corner at (-1, 1) gets (0, 1). Both triangles
// run counter-clockwise.
constexpr QuadVertex kQuad[6] = {
    {0, 0, -1, -1, 0}, {1, 0, 1, -1, 0}, {1, 1, 1, 1, 0},
    {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0},  {0, 1, -1, 1, 0},
};

} // namespace

bool ScreenQuad::Create() {
    Release();
    GLint previousBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    const GLuint names[] = {vertexArray_, buffer_};
    // Recorded before the check, so that Release knows the context if only one of the two names
    // was made.
    context_ = AdoptNames(names, 2);
    if (!vertexArray_ || !buffer_) {
        Release();
        return false;
    }
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // The pointer call stores the currently bound buffer in the vertex array, so the buffer must
    // be bound first and can be unbound afterwards. Vertices are 20 bytes apart, with the position
    // starting at byte 8, after u and v.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(offsetof(QuadVertex, u)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    return true;
}

void ScreenQuad::Draw() const {
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

void ScreenQuad::DrawInstances(int count) const {
    glBindVertexArray(vertexArray_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, count);
    glBindVertexArray(0);
}

void ScreenQuad::Release() {
    DeleteName(context_, NameKind::Buffer, buffer_);
    DeleteName(context_, NameKind::VertexArray, vertexArray_);
    buffer_ = vertexArray_ = 0;
}

} // namespace kf::gl
