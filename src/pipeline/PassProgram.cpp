#include "pipeline/PassProgram.h"

#include "glsl/FrameworkVertex.glsl.h"

namespace kf {

bool PassProgram::Compile() {
    const char* vertexText = vertexText_ ? vertexText_ : glsl::FrameworkVertex;
    if (!define_)
        return program_.Compile(vertexText, fragmentText_);
    // The switch follows the #version line, which must come first.
    const std::string text = fragmentText_;
    const size_t afterVersion = text.find('\n') + 1;
    return program_.Compile(vertexText, text.substr(0, afterVersion) + "#define " + define_ + "\n" +
                                            text.substr(afterVersion));
}

bool PassProgram::EnsureCompiled() {
    if (program_.IsCompiled())
        return true;
    if (failed_)
        return false;
    failed_ = !Compile();
    return !failed_;
}

void PassProgram::Release() {
    program_.Release();
    failed_ = false;
}

} // namespace kf
