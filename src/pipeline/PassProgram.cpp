/*
 * Builds a pass program from its stored texts, either at once or in steps, and remembers a failed
 * build. EnsureCompiled and Advance share the `failed_` flag, so a failure in one also stops the
 * other until Release clears it.
 */
#include "pipeline/PassProgram.h"

#include "glsl/FrameworkVertex.glsl.h"

namespace kf {

const char* PassProgram::VertexText() const {
    return vertexText_ ? vertexText_ : glsl::FrameworkVertex;
}

std::string PassProgram::FragmentText() const {
    const std::string text = fragmentText_;
    if (!define_)
        return text;
    // The switch follows the #version line, which must come first.
    const size_t afterVersion = text.find('\n') + 1;
    // "#version X\nrest" with define D becomes "#version X\n#define D\nrest".
    return text.substr(0, afterVersion) + "#define " + define_ + "\n" + text.substr(afterVersion);
}

bool PassProgram::Compile() {
    return program_.Compile(VertexText(), FragmentText());
}

void PassProgram::Advance() {
    // Once settled this does nothing, so it can be called every frame; a step that is merely
    // unfinished leaves `failed_` false.
    if (!Settled())
        failed_ = program_.BuildStep(VertexText(), FragmentText()) == gl::Program::Step::Failed;
}

bool PassProgram::EnsureCompiled() {
    if (program_.IsCompiled())
        return true;
    if (failed_)
        return false;
    // Remembering the failure keeps a broken text from being compiled again on every frame.
    failed_ = !Compile();
    return !failed_;
}

void PassProgram::Release() {
    program_.Release();
    failed_ = false;
}

} // namespace kf
