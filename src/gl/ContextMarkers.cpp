#include "gl/ContextMarkers.h"

#include "platform/Platform.h"

#include <algorithm>
#include <iterator>

namespace kf::gl {
namespace {

constexpr GLuint kContextTag = 0x4B464358; // "KFCX"
constexpr GLuint kGroupTag = 0x4B464758;   // "KFGX"

// Every word of a mark stays below 2^31: divisors are read back through a signed query, and a driver
// that follows GL's conversion rule to the letter answers 2^31 - 1 for anything larger.
constexpr uint32_t kWordMask = 0x7FFFFFFF;
constexpr int kWordBits = 31;

MarkerToken TokenOf(GLuint tag, uint32_t salt, uint64_t serial) {
    return {{tag, salt & kWordMask, static_cast<GLuint>(serial & kWordMask),
             static_cast<GLuint>((serial >> kWordBits) & kWordMask)}};
}

constexpr GLuint kTokenWords = 4; // every GL 4.1 context has at least 16 vertex attributes

GLuint BoundVertexArray() {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    return static_cast<GLuint>(bound);
}

GLuint BoundBuffer(GLenum bindingQuery) {
    GLint bound = 0;
    glGetIntegerv(bindingQuery, &bound);
    return static_cast<GLuint>(bound);
}

} // namespace

bool MarkerToken::operator==(const MarkerToken& other) const {
    return std::equal(std::begin(words), std::end(words), std::begin(other.words));
}

// Tells this copy of the plug-in from another copy loaded in the same process, whose serials start at 1
// as well: the load time and where the library lies in memory.
uint32_t ProcessSalt() {
    static const uint32_t salt = [] {
        const uint64_t mixed = platform::MonotonicNanoseconds() ^ reinterpret_cast<uintptr_t>(&kContextTag);
        return static_cast<uint32_t>(mixed ^ (mixed >> 32));
    }();
    return salt;
}

MarkerToken ContextToken(uint64_t serial, uint32_t salt) {
    return TokenOf(kContextTag, salt, serial);
}

MarkerToken GroupToken(uint64_t serial, uint32_t salt) {
    return TokenOf(kGroupTag, salt, serial);
}

GLuint MakeContextMarker(const MarkerToken& token) {
    GLuint marker = 0;
    glGenVertexArrays(1, &marker);
    if (!marker)
        return 0;
    const GLuint hostArray = BoundVertexArray();
    glBindVertexArray(marker);
    for (GLuint attribute = 0; attribute < kTokenWords; ++attribute)
        glVertexAttribDivisor(attribute, token.words[attribute]);
    glBindVertexArray(hostArray);
    return marker;
}

bool ContextMarkerHolds(GLuint marker, const MarkerToken& token) {
    if (!marker || glIsVertexArray(marker) != GL_TRUE)
        return false;
    const GLuint hostArray = BoundVertexArray();
    glBindVertexArray(marker);
    MarkerToken held{};
    for (GLuint attribute = 0; attribute < kTokenWords; ++attribute) {
        GLint divisor = 0;
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        held.words[attribute] = static_cast<GLuint>(divisor);
    }
    glBindVertexArray(hostArray);
    return held == token;
}

GLuint MakeGroupMarker(const MarkerToken& token) {
    GLuint marker = 0;
    glGenBuffers(1, &marker);
    if (!marker)
        return 0;
    const GLuint hostBuffer = BoundBuffer(GL_COPY_WRITE_BUFFER_BINDING);
    glBindBuffer(GL_COPY_WRITE_BUFFER, marker);
    glBufferData(GL_COPY_WRITE_BUFFER, sizeof token.words, token.words, GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, hostBuffer);
    return marker;
}

bool GroupMarkerHolds(GLuint marker, const MarkerToken& token) {
    if (!marker || glIsBuffer(marker) != GL_TRUE)
        return false;
    const GLuint hostBuffer = BoundBuffer(GL_COPY_READ_BUFFER_BINDING);
    glBindBuffer(GL_COPY_READ_BUFFER, marker);
    GLint size = 0, mapped = GL_TRUE;
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_MAPPED, &mapped);
    MarkerToken held{};
    if (size == static_cast<GLint>(sizeof held.words) && mapped == GL_FALSE)
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof held.words, held.words);
    glBindBuffer(GL_COPY_READ_BUFFER, hostBuffer);
    return held == token;
}

} // namespace kf::gl
