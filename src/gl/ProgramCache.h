// Compiled programs shared by every instance in the process: many instances of one effect on a
// context cost one compile. Keyed by context and exact texts, reference counted, one lock.
#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"

#include <string>

namespace kf::gl {

struct AcquiredProgram {
    GLuint name = 0;    // 0 on failure
    ContextKey context; // the context it was compiled on
};

// Compiles (or reuses) the program for these texts on the current context; no name on failure, after
// the driver's message went to the debugger output and standard output.
AcquiredProgram AcquireProgram(const std::string& vertexText, const std::string& fragmentText);

// Drops one reference to the program `owner` holds. The last one deletes it (see ContextNames.h).
void ReleaseProgram(ContextKey owner, GLuint program);

} // namespace kf::gl
