#include "gl/ContextNames.h"

#include "platform/Platform.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kf::gl {
namespace {

struct KeptName {
    void* owner;
    NameKind kind;
    GLuint name;
};

// Process-wide: an instance may be released on any thread a host renders from.
struct Kept {
    std::mutex lock;
    std::vector<KeptName> names;
};

Kept& TheKept() {
    static Kept kept;
    return kept;
}

void DeleteNow(NameKind kind, GLuint name) {
    switch (kind) {
    case NameKind::Program:
        glDeleteProgram(name);
        break;
    case NameKind::Texture:
        glDeleteTextures(1, &name);
        break;
    case NameKind::Framebuffer:
        glDeleteFramebuffers(1, &name);
        break;
    case NameKind::Renderbuffer:
        glDeleteRenderbuffers(1, &name);
        break;
    case NameKind::VertexArray:
        glDeleteVertexArrays(1, &name);
        break;
    case NameKind::Buffer:
        glDeleteBuffers(1, &name);
        break;
    case NameKind::Query:
        glDeleteQueries(1, &name);
        break;
    }
}

} // namespace

void DeleteNames(void* owner, NameKind kind, const GLuint* names, int count) {
    const bool ownerCurrent = owner == platform::CurrentGLContext();
    Kept& kept = TheKept();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (int i = 0; i < count; ++i) {
        if (!names[i])
            continue;
        if (ownerCurrent)
            DeleteNow(kind, names[i]);
        else
            kept.names.push_back({owner, kind, names[i]});
    }
}

void DeleteNamesKeptForCurrentContext() {
    Kept& kept = TheKept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.names.empty())
        return;
    void* current = platform::CurrentGLContext();
    if (!current)
        return;
    const auto ours = [current](const KeptName& entry) { return entry.owner == current; };
    for (const KeptName& name : kept.names)
        if (ours(name))
            DeleteNow(name.kind, name.name);
    kept.names.erase(std::remove_if(kept.names.begin(), kept.names.end(), ours), kept.names.end());
}

} // namespace kf::gl
