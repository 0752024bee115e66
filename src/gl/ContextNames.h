// GL names belong to the context that made them: framebuffers, vertex arrays and queries to that context
// alone, the other kinds to its share group. A host may release an instance with another context current,
// or none; deleting the names there would delete that context's own objects, or nothing. So a name is
// deleted only with its own context current: at once when it is, else at the next plug-in call made on it.
#pragma once

#include "gl/GL.h"

namespace kf::gl {

enum class NameKind { Program, Texture, Framebuffer, Renderbuffer, VertexArray, Buffer, Query };

// Deletes the names (zeros are skipped) when `owner` is the current context, else keeps them for it.
void DeleteNames(void* owner, NameKind kind, const GLuint* names, int count);
inline void DeleteName(void* owner, NameKind kind, GLuint name) {
    DeleteNames(owner, kind, &name, 1);
}

// Deletes the names kept for the current context. Every plug-in call starts here; when nothing is kept it
// costs one lock and asks the driver nothing.
void DeleteNamesKeptForCurrentContext();

} // namespace kf::gl
