// A host's own small GL program, linked on the current context, as hosts keep one bound beside a plug-in.
#pragma once

#include <GL/glew.h>

#include <utility>

namespace kfhard {

// Links the two shader texts into a program; the shaders themselves are deleted once attached.
inline GLuint LinkHostProgram(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    for (auto [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

} // namespace kfhard
