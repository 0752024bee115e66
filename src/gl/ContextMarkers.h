// Marks the plug-in leaves on a GL context and on its share group, to recognise them behind a handle: a
// host may destroy a context and be given its handle again for a new one (WGL reuses handle values, an
// EGL or GLX allocator may hand back a freed address), and the newcomer numbers its objects from 1 again.
//
// A context's mark is a vertex array. Vertex arrays are container objects, never shared, so no other
// context can see it: not a stranger, and not a newcomer that shares with the context that made it, whose
// textures, buffers and programs it does see. A share group's mark is a buffer, which every context of
// the group sees and no other. Either name may also name a host's object on another context, so the mark
// is its content, four words no host object holds by chance (a tag, this copy of the plug-in's salt, and
// a serial it never gives twice): the divisors of a vertex array's first four attributes, or the 16 bytes
// of a buffer. Each word stays below 2^31, since divisors come back through a signed query, which a driver
// may clamp. Checking reads state only, through the host's binding points, which are restored; a name that
// is no vertex array or no 16-byte unmapped buffer is not asked further, so no check can raise a GL error.
// A mark that the host deleted or reused reads as absent: the plug-in then takes the context for a
// newcomer and gives up what it left there, which leaks but never touches a host's object.
#pragma once

#include "gl/GL.h"

#include <cstdint>

namespace kf::gl {

struct MarkerToken {
    GLuint words[4];

    bool operator==(const MarkerToken& other) const;
};

// This copy of the plug-in's salt, fixed at load.
uint32_t ProcessSalt();

// Serials below 2^62 give distinct marks.
MarkerToken ContextToken(uint64_t serial, uint32_t salt = ProcessSalt());
MarkerToken GroupToken(uint64_t serial, uint32_t salt = ProcessSalt());

// Both makers answer 0 when the driver gives no name.
GLuint MakeContextMarker(const MarkerToken& token);
bool ContextMarkerHolds(GLuint marker, const MarkerToken& token);
GLuint MakeGroupMarker(const MarkerToken& token);
bool GroupMarkerHolds(GLuint marker, const MarkerToken& token);

} // namespace kf::gl
