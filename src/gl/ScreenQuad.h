#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"

namespace kf::gl {

// Two triangles covering the viewport: texture coordinate at attribute 1, position at 0.
class ScreenQuad {
public:
    bool Create();
    void Draw() const;
    // The quad `count` times over, for a vertex stage that places each copy by gl_InstanceID.
    void DrawInstances(int count) const;
    void Release();

private:
    GLuint vertexArray_ = 0;
    GLuint buffer_ = 0;
    ContextKey context_; // the vertex array belongs to this context alone
};

} // namespace kf::gl
