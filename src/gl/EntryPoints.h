// Every GL entry point beyond version 1.1 that the plug-in calls: GLEW loads them, and a context may lack
// any of them. A test compares the list with the calls in the sources, so it cannot fall behind them.
#pragma once

// Applies a macro supplied by the user, X, to each listed function name, so that one list can
// serve several purposes, such as testing each pointer for null or turning each name into text.
// Nothing separates the expansions, so X has to bring its own semicolon, comma or operator. GLEW
// defines these names as macros for its function pointers: X sees the plain name where it applies
// # or ## directly, but the pointer elsewhere. Every line except the last must end in a backslash,
// and a // comment inside the list would swallow the entries after it.
#define KF_GL_ENTRY_POINTS(X)                                                                                \
    X(glActiveTexture)                                                                                       \
    X(glAttachShader)                                                                                        \
    X(glBeginQuery)                                                                                          \
    X(glBindBuffer)                                                                                          \
    X(glBindFramebuffer)                                                                                     \
    X(glBindVertexArray)                                                                                     \
    X(glBufferData)                                                                                          \
    X(glCheckFramebufferStatus)                                                                              \
    X(glCompileShader)                                                                                       \
    X(glCreateProgram)                                                                                       \
    X(glCreateShader)                                                                                        \
    X(glDeleteBuffers)                                                                                       \
    X(glDeleteFramebuffers)                                                                                  \
    X(glDeleteProgram)                                                                                       \
    X(glDeleteQueries)                                                                                       \
    X(glDeleteRenderbuffers)                                                                                 \
    X(glDeleteShader)                                                                                        \
    X(glDeleteVertexArrays)                                                                                  \
    X(glDetachShader)                                                                                        \
    X(glDrawArraysInstanced)                                                                                 \
    X(glDrawBuffers)                                                                                         \
    X(glEnableVertexAttribArray)                                                                             \
    X(glEndQuery)                                                                                            \
    X(glFramebufferTexture2D)                                                                                \
    X(glGenBuffers)                                                                                          \
    X(glGenFramebuffers)                                                                                     \
    X(glGenQueries)                                                                                          \
    X(glGenVertexArrays)                                                                                     \
    X(glGetBufferParameteriv)                                                                                \
    X(glGetBufferSubData)                                                                                    \
    X(glGetProgramInfoLog)                                                                                   \
    X(glGetProgramiv)                                                                                        \
    X(glGetQueryObjectiv)                                                                                    \
    X(glGetQueryObjectui64v)                                                                                 \
    X(glGetShaderInfoLog)                                                                                    \
    X(glGetShaderiv)                                                                                         \
    X(glGetUniformLocation)                                                                                  \
    X(glGetVertexAttribiv)                                                                                   \
    X(glIsBuffer)                                                                                            \
    X(glIsProgram)                                                                                           \
    X(glIsVertexArray)                                                                                       \
    X(glLinkProgram)                                                                                         \
    X(glQueryCounter)                                                                                        \
    X(glShaderSource)                                                                                        \
    X(glUniform1f)                                                                                           \
    X(glUniform1i)                                                                                           \
    X(glUniform2f)                                                                                           \
    X(glUniform3f)                                                                                           \
    X(glUniform4f)                                                                                           \
    X(glUseProgram)                                                                                          \
    X(glVertexAttribDivisor)                                                                                 \
    X(glVertexAttribPointer)
