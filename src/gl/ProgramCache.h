// Compiled programs shared by every instance in the process: many instances of one effect on a
// context cost one compile. Keyed by context and exact texts, reference counted, one lock.
#pragma once

#include "gl/GL.h"

#include <string>

namespace kf::gl {

// Compiles (or reuses) the program for these texts on the current context; 0 on failure, after
// the driver's message went to the debugger output and standard output.
GLuint AcquireProgram(const std::string& vertexText, const std::string& fragmentText);

// Drops one reference to the program `owner` (the context current when it was acquired) holds.
// The last one deletes it, on `owner` (see ContextNames.h).
void ReleaseProgram(void* owner, GLuint program);

} // namespace kf::gl
