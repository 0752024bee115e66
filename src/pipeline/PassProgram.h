// A framework pass program: the framework vertex stage (or a pass's own) with one fragment text.
#pragma once

#include "gl/Program.h"

#include <string>

namespace kf {

class PassProgram {
public:
    // `define` names a compile-time switch of the text, for passes that share their GLSL; a pass
    // that places its own geometry gives its vertex text.
    explicit PassProgram(const char* fragmentText, const char* define = nullptr,
                         const char* vertexText = nullptr)
        : fragmentText_(fragmentText), define_(define), vertexText_(vertexText) {}

    // At initialisation: a failure fails the instance.
    bool Compile();
    // On first need during a frame: a failure is remembered and not retried until Release.
    bool EnsureCompiled();
    // The same in steps that never wait for the driver (see gl::Program::BuildStep).
    void Advance();
    void Release();

    bool IsCompiled() const { return program_.IsCompiled(); }
    // Made, or failed since the last Release: nothing more to do for it.
    bool Settled() const { return IsCompiled() || failed_; }
    const gl::Program& Program() const { return program_; }

private:
    const char* VertexText() const;
    std::string FragmentText() const;

    const char* fragmentText_;
    const char* define_;
    const char* vertexText_;
    gl::Program program_;
    bool failed_ = false;
};

} // namespace kf
