/*
 * Makes a set of GL objects of several kinds on the current context and later tells whether they
 * still exist and, where they hold a value, still hold it. The constructor adds one entry per
 * index to parallel vectors, so Damage can work out the expected value from the index alone and
 * needs no second copy. Building, checking and destroying need the same context current, because
 * GL does not share framebuffers and vertex arrays between contexts. Checks put binding 0 back,
 * not the caller's earlier binding.
 */
#include "HostObjects.h"
#include "HostProgram.h"

#include <GL/glew.h>

#include <cstdint>

namespace kfhard {
namespace {

// Object i holds value i + 1 wherever it holds something: a texel, a word, a width, a divisor, a uniform.
uint32_t ValueOf(size_t i) {
    // Starting at 1 keeps 0 free to mean "lost": Damage's readback variables start at 0, which is
    // also GL's default for a divisor and a uniform.
    return static_cast<uint32_t>(i + 1);
}

GLuint MakeTexture(uint32_t value) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The four bytes of value become the four channels, and RGBA8 keeps them exactly, so TexelOf
    // gets the same word back.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

uint32_t TexelOf(GLuint texture) {
    uint32_t texel = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texel;
}

GLuint MakeProgram(uint32_t value) {
    // The position depends on v so that the uniform stays active and has a location to write and
    // read.
    const char* vertex = "#version 410 core\nuniform float v;\nvoid main() { gl_Position = vec4(v); }\n";
    const char* fragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    const GLuint program = LinkHostProgram(vertex, fragment);
    glUseProgram(program);
    glUniform1f(glGetUniformLocation(program, "v"), static_cast<float>(value));
    glUseProgram(0);
    return program;
}

float UniformOf(GLuint program) {
    float value = 0.0f;
    glGetUniformfv(program, glGetUniformLocation(program, "v"), &value);
    return value;
}

// i counts from zero, so index 0 with name 7 reads "texture 7 (the host's 1th) is gone or
// changed".
std::string Missing(const char* kind, size_t i, unsigned name) {
    return std::string(kind) + " " + std::to_string(name) + " (the host's " + std::to_string(i + 1) +
           "th) is gone or changed";
}

} // namespace

// Values run from 1 to perKind, and one serves as a renderbuffer width, so perKind must stay
// within the driver's renderbuffer size limit.
HostObjects::HostObjects(int perKind) {
    for (size_t i = 0; i < static_cast<size_t>(perKind); ++i) {
        const uint32_t value = ValueOf(i);
        textures_.push_back(MakeTexture(value));

        // The framebuffer gets a texture of its own, apart from the one checked as a plain
        // texture.
        framebufferTextures_.push_back(MakeTexture(value));
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               framebufferTextures_.back(), 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        framebuffers_.push_back(framebuffer);

        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        // Generating only reserves a name; the first bind creates the object, and glIsRenderbuffer
        // is false until then.
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(value), 1);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        renderbuffers_.push_back(renderbuffer);

        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof value, &value, GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        buffers_.push_back(buffer);

        GLuint vertexArray = 0;
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glVertexAttribDivisor(0, value);
        glBindVertexArray(0);
        vertexArrays_.push_back(vertexArray);

        programs_.push_back(MakeProgram(value));

        GLuint query = 0;
        glGenQueries(1, &query);
        // An empty begin and end pair turns the reserved name into a real query object, which
        // glIsQuery requires.
        glBeginQuery(GL_SAMPLES_PASSED, query);
        glEndQuery(GL_SAMPLES_PASSED);
        queries_.push_back(query);
    }
}

HostObjects::~HostObjects() {
    const auto count = [](const std::vector<unsigned>& names) { return static_cast<GLsizei>(names.size()); };
    glDeleteTextures(count(textures_), textures_.data());
    // Framebuffers go before their attached textures, so no attachment keeps a deleted texture's
    // storage alive.
    glDeleteFramebuffers(count(framebuffers_), framebuffers_.data());
    glDeleteTextures(count(framebufferTextures_), framebufferTextures_.data());
    glDeleteRenderbuffers(count(renderbuffers_), renderbuffers_.data());
    glDeleteBuffers(count(buffers_), buffers_.data());
    glDeleteVertexArrays(count(vertexArrays_), vertexArrays_.data());
    for (unsigned program : programs_)
        glDeleteProgram(program);
    glDeleteQueries(count(queries_), queries_.data());
}

// Returns the first mismatch, going through the kinds index by index. If the second renderbuffer
// was deleted, width stays 0, differs from 2, and that renderbuffer is reported.
std::string HostObjects::Damage() const {
    for (size_t i = 0; i < textures_.size(); ++i) {
        const uint32_t value = ValueOf(i);
        if (!glIsTexture(textures_[i]) || TexelOf(textures_[i]) != value)
            return Missing("texture", i, textures_[i]);
        GLint attached = 0;
        if (glIsFramebuffer(framebuffers_[i])) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                  GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        // The right attachment name does not prove the contents survived, so the texel is compared
        // too.
        if (static_cast<GLuint>(attached) != framebufferTextures_[i] ||
            TexelOf(framebufferTextures_[i]) != value)
            return Missing("framebuffer", i, framebuffers_[i]);
        GLint width = 0;
        if (glIsRenderbuffer(renderbuffers_[i])) {
            glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }
        if (static_cast<uint32_t>(width) != value)
            return Missing("renderbuffer", i, renderbuffers_[i]);
        uint32_t word = 0;
        if (glIsBuffer(buffers_[i])) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers_[i]);
            glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof word, &word);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        if (word != value)
            return Missing("buffer", i, buffers_[i]);
        GLint divisor = 0;
        if (glIsVertexArray(vertexArrays_[i])) {
            glBindVertexArray(vertexArrays_[i]);
            glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
            glBindVertexArray(0);
        }
        if (static_cast<uint32_t>(divisor) != value)
            return Missing("vertex array", i, vertexArrays_[i]);
        if (!glIsProgram(programs_[i]) || UniformOf(programs_[i]) != static_cast<float>(value))
            return Missing("program", i, programs_[i]);
        // Queries carry no value, so only their existence is checked.
        if (!glIsQuery(queries_[i]))
            return Missing("query", i, queries_[i]);
    }
    return {};
}

} // namespace kfhard
