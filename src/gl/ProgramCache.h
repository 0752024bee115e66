// Compiled programs shared by every instance in the process: many instances of one effect on a
// context cost one compile. Keyed by context and exact texts, reference counted, one lock, which is
// never held across a driver call: one thread's compile holds up no other thread's frame.
#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"

#include <string>

namespace kf::gl {

struct AcquiredProgram {
    GLuint name = 0;    // 0 on failure
    ContextKey context; // the context it was compiled on
};

// A program the driver may still be compiling and linking: its status is asked only once it is
// complete, so that a driver compiling on threads of its own never makes the caller wait.
struct ProgramBuild {
    std::string vertexText;
    std::string fragmentText;
    GLuint vertex = 0;
    GLuint fragment = 0;
    GLuint program = 0;
    AcquiredProgram found; // the cache had it: nothing was built
};

// Lets the driver compile on as many threads of its own as it likes, where it can. Once per context.
void AllowParallelCompiles();

// Finds the program for these texts on the current context, or issues its compile and link.
ProgramBuild StartProgram(const std::string& vertexText, const std::string& fragmentText);
// Whether the driver is done with it; asks nothing that waits.
bool ProgramComplete(const ProgramBuild& build);
// Asks for the status (waiting, if the build is not complete) and records the program; no name on
// failure, after the driver's message went to the debugger output and standard output.
AcquiredProgram FinishProgram(ProgramBuild& build);
// Frees what an unfinished build made.
void AbandonProgram(ProgramBuild& build);

// Compiles (or reuses) the program for these texts on the current context, waiting for the driver.
AcquiredProgram AcquireProgram(const std::string& vertexText, const std::string& fragmentText);

// Drops one reference to the program `owner` holds. The last one deletes it (see ContextNames.h).
void ReleaseProgram(ContextKey owner, GLuint program);

} // namespace kf::gl
