/*
 * Builds GL programs and shares them through a list of reference-counted entries. StartProgram
 * either takes a reference to a listed program or issues both stages and the link without asking
 * how they went; ProgramComplete polls, and FinishProgram reads the result and lists a new program
 * with one reference. A started build ends in FinishProgram or AbandonProgram, and a name handed
 * out goes back through ReleaseProgram once per reference.
 */
#include "gl/ProgramCache.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <list>
#include <mutex>
#include <vector>

namespace kf::gl {
namespace {

struct SharedProgram {
    ContextKey context;
    std::string vertexText;
    std::string geometryText; // always empty: no geometry stage is used, but it is part of the key
    std::string fragmentText;
    GLuint program;
    int references;
};

// Guards the list only: every driver call is made outside it.
std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::list<SharedProgram>& Cache() {
    static std::list<SharedProgram> cache;
    return cache;
}

bool ParallelCompiles() {
    return GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
}

void ReportError(const char* stage, const std::string& log) {
    const std::string line = std::string(stage) + " Shader error: " + log;
    platform::DebuggerOutput(line);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    isProgram ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length)
              : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminator. For a length of 0 one zero byte is still
    // allocated, so the return below reads a valid empty string.
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    isProgram ? glGetProgramInfoLog(object, length, nullptr, log.data())
              : glGetShaderInfoLog(object, length, nullptr, log.data());
    return log.data();
}

GLuint IssueStage(GLenum type, const std::string& text) {
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    // With no lengths given, GL reads the text up to its terminating zero. It copies the source
    // during the call, so the text need not outlive it.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool StageCompiled(GLuint shader, const char* stage) {
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
        ReportError(stage, InfoLog(shader, false));
    return ok == GL_TRUE;
}

bool Linked(GLuint program) {
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE)
        ReportError("Fragment", InfoLog(program, true));
    return ok == GL_TRUE;
}

// The program for these texts on `context`, with one more reference, or 0.
GLuint FindShared(ContextKey context, const std::string& vertexText, const std::string& fragmentText) {
    std::lock_guard<std::mutex> guard(CacheLock());
    for (SharedProgram& entry : Cache()) {
        if (entry.context == context && entry.vertexText == vertexText && entry.geometryText.empty() &&
            entry.fragmentText == fragmentText) {
            // Counted while the lock is still held, so a release on another thread cannot take the
            // entry to zero between the search and the hand-out.
            ++entry.references;
            return entry.program;
        }
    }
    return 0;
}

// Takes back the reference FindShared has just added. The entry stays listed, because its earlier
// holders still have their own references to give back.
void DropReference(ContextKey context, GLuint program) {
    std::lock_guard<std::mutex> guard(CacheLock());
    for (SharedProgram& entry : Cache())
        if (entry.program == program && entry.context == context)
            --entry.references;
}

void FreeStages(ProgramBuild& build) {
    // A deleted shader lives on while it is attached, so both are detached first. A linked program
    // no longer needs them. Deleting shader 0 is ignored, which makes this harmless for a build
    // that found its program in the cache.
    if (build.program) {
        glDetachShader(build.program, build.vertex);
        glDetachShader(build.program, build.fragment);
    }
    glDeleteShader(build.vertex);
    glDeleteShader(build.fragment);
    build.vertex = build.fragment = 0;
}

} // namespace

void AllowParallelCompiles() {
    if (GLEW_KHR_parallel_shader_compile && glMaxShaderCompilerThreadsKHR)
        glMaxShaderCompilerThreadsKHR(0xFFFFFFFFu);
    else if (GLEW_ARB_parallel_shader_compile && glMaxShaderCompilerThreadsARB)
        glMaxShaderCompilerThreadsARB(0xFFFFFFFFu);
}

ProgramBuild StartProgram(const std::string& vertexText, const std::string& fragmentText) {
    ProgramBuild build;
    build.vertexText = vertexText;
    build.fragmentText = fragmentText;
    // Only a context recognised by its mark can hold a program here: a newcomer given the handle of a
    // destroyed context has programs of its own under the same numbers.
    if (const ContextKey context = KnownCurrentContext()) {
        if (const GLuint shared = FindShared(context, vertexText, fragmentText)) {
            // The driver may no longer know a listed name. The reference is then given back and
            // the texts are built anew.
            if (glIsProgram(shared)) {
                build.found = {shared, context};
                return build;
            }
            DropReference(context, shared);
        }
    }
    // No status is asked for between these calls: a query would make this thread wait for the
    // compile. A stage that fails shows up in FinishProgram.
    build.vertex = IssueStage(GL_VERTEX_SHADER, vertexText);
    build.fragment = IssueStage(GL_FRAGMENT_SHADER, fragmentText);
    build.program = glCreateProgram();
    glAttachShader(build.program, build.vertex);
    glAttachShader(build.program, build.fragment);
    glLinkProgram(build.program);
    return build;
}

bool ProgramComplete(const ProgramBuild& build) {
    // These cases have nothing to poll: the program was found, could not be created, or the driver
    // offers no completion query. FinishProgram then gives the answer, waiting if it must.
    if (build.found.name || !build.program || !ParallelCompiles())
        return true;
    // Starts as complete, so a query that writes nothing ends the polling instead of leaving the
    // build underway for good. The KHR and ARB extensions share the value of the status name.
    GLint complete = GL_TRUE;
    glGetProgramiv(build.program, GL_COMPLETION_STATUS_KHR, &complete);
    return complete == GL_TRUE;
}

AcquiredProgram FinishProgram(ProgramBuild& build) {
    if (build.found.name)
        return build.found;
    // Stops at the first failure, so a vertex error is reported without the fragment and link
    // errors that may follow from it. The logs have to be read before FreeStages deletes the
    // shaders.
    const bool made = StageCompiled(build.vertex, "Vertex") && StageCompiled(build.fragment, "Fragment") &&
                      Linked(build.program);
    FreeStages(build);
    const GLuint program = build.program;
    // From here the program belongs to the cache or is deleted below; a later AbandonProgram on
    // this build must not delete it again.
    build.program = 0;
    if (!made) {
        glDeleteProgram(program);
        return {};
    }
    const ContextKey context = AdoptName(program);
    std::lock_guard<std::mutex> guard(CacheLock());
    // Two builds of the same texts can be underway at once, and each then gets an entry of its
    // own. FindShared hands out the first match, and releases go by name, so the counts stay
    // separate.
    Cache().push_back({context, build.vertexText, {}, build.fragmentText, program, 1});
    return {program, context};
}

void AbandonProgram(ProgramBuild& build) {
    // A found program has other holders, so only its reference is given back. One built here was
    // not listed yet and is deleted directly.
    if (build.found.name)
        ReleaseProgram(build.found.context, build.found.name);
    build.found = {};
    FreeStages(build);
    if (build.program)
        glDeleteProgram(build.program);
    build.program = 0;
}

AcquiredProgram AcquireProgram(const std::string& vertexText, const std::string& fragmentText) {
    ProgramBuild build = StartProgram(vertexText, fragmentText);
    return FinishProgram(build);
}

void ReleaseProgram(ContextKey owner, GLuint program) {
    if (!program)
        return;
    {
        std::lock_guard<std::mutex> guard(CacheLock());
        auto& cache = Cache();
        // Both are compared because separate contexts can use the same number for different
        // programs.
        auto entry = std::find_if(cache.begin(), cache.end(), [owner, program](const SharedProgram& shared) {
            return shared.program == program && shared.context == owner;
        });
        // With two holders the first release takes the count from 2 to 1 and stops here; the
        // second reaches 0 and goes on to erase and delete. A name that is not listed is left
        // alone.
        if (entry == cache.end() || --entry->references > 0)
            return;
        cache.erase(entry);
    }
    DeleteName(owner, NameKind::Program, program);
}

} // namespace kf::gl
