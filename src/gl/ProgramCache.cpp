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

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::list<SharedProgram>& Cache() {
    static std::list<SharedProgram> cache;
    return cache;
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
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    isProgram ? glGetProgramInfoLog(object, length, nullptr, log.data())
              : glGetShaderInfoLog(object, length, nullptr, log.data());
    return log.data();
}

GLuint CompileStage(GLenum type, const std::string& text) {
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    ReportError(type == GL_VERTEX_SHADER ? "Vertex" : "Fragment", InfoLog(shader, false));
    glDeleteShader(shader);
    return 0;
}

GLuint Link(GLuint vertex, GLuint fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    ReportError("Fragment", InfoLog(program, true));
    glDeleteProgram(program);
    return 0;
}

GLuint Build(const std::string& vertexText, const std::string& fragmentText) {
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexText);
    if (!vertex)
        return 0;
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentText);
    GLuint program = fragment ? Link(vertex, fragment) : 0;
    glDeleteShader(vertex);
    if (fragment)
        glDeleteShader(fragment);
    return program;
}

} // namespace

AcquiredProgram AcquireProgram(const std::string& vertexText, const std::string& fragmentText) {
    std::lock_guard<std::mutex> guard(CacheLock());
    // Only a context recognised by its mark can hold a program here: a newcomer given the handle of a
    // destroyed context has programs of its own under the same numbers.
    if (const ContextKey context = KnownCurrentContext()) {
        for (SharedProgram& entry : Cache()) {
            if (entry.context == context && entry.vertexText == vertexText && entry.geometryText.empty() &&
                entry.fragmentText == fragmentText && glIsProgram(entry.program)) {
                ++entry.references;
                return {entry.program, context};
            }
        }
    }
    const GLuint program = Build(vertexText, fragmentText);
    if (!program)
        return {};
    const ContextKey context = AdoptName(program);
    Cache().push_back({context, vertexText, {}, fragmentText, program, 1});
    return {program, context};
}

void ReleaseProgram(ContextKey owner, GLuint program) {
    if (!program)
        return;
    std::lock_guard<std::mutex> guard(CacheLock());
    auto& cache = Cache();
    auto entry = std::find_if(cache.begin(), cache.end(), [owner, program](const SharedProgram& shared) {
        return shared.program == program && shared.context == owner;
    });
    if (entry == cache.end() || --entry->references > 0)
        return;
    DeleteName(owner, NameKind::Program, program);
    cache.erase(entry);
}

} // namespace kf::gl
