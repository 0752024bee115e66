// GL names belong to the context that made them: framebuffers, vertex arrays and queries to that context
// alone, the other kinds to its share group. A host may release an instance with another context current,
// or none, and may destroy a context and give its handle to a new one. So a container name is deleted
// only on its own context, a shared name on any context of its share group that the plug-in recognises,
// and what cannot be deleted yet waits for such a context. Contexts and groups are recognised by the
// marks of ContextMarkers.h, never by handle alone: names left for a context that is gone are dropped,
// since they went with it.
//
// Process-wide and locked: instances may live on several host threads, each with its own context. The lock
// is never held across a driver call, so one thread busy in its driver holds up no other thread's frame.
#pragma once

#include "gl/GL.h"

#include <cstdint>

namespace kf::gl {

enum class NameKind { Program, Texture, Framebuffer, Renderbuffer, VertexArray, Buffer, Query };

// A context the plug-in made names on, by a number no other context is given; 0 for none.
struct ContextKey {
    uint64_t serial = 0;

    explicit operator bool() const { return serial != 0; }
    bool operator==(const ContextKey& other) const { return serial == other.serial; }
    bool operator!=(const ContextKey& other) const { return serial != other.serial; }
};

// Counts names just made on the current context against it (zeros are skipped) and answers its key; the
// first names on a context mark it and its share group. None without a current context.
ContextKey AdoptNames(const GLuint* names, int count);
inline ContextKey AdoptName(GLuint name) {
    return AdoptNames(&name, 1);
}

// The current context's key when the plug-in holds names there, else none. Makes nothing.
ContextKey KnownCurrentContext();

// Deletes names made under `owner` (zeros are skipped) where the current context allows it, else keeps
// them for a context that does.
void DeleteNames(ContextKey owner, NameKind kind, const GLuint* names, int count);
inline void DeleteName(ContextKey owner, NameKind kind, GLuint name) {
    DeleteNames(owner, kind, &name, 1);
}

// Deletes what waits for the current context or its share group, and drops what waited for a context
// that is gone. Every host call that brings the host's context starts here; when nothing waits it costs
// one lock and asks the driver nothing.
void SettleCurrentContext();

// One host call on this thread. The current context can neither change nor be destroyed during it, so it
// is recognised at most once per call, however many names the call makes or releases.
class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
};

} // namespace kf::gl
