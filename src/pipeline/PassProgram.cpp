#include "pipeline/PassProgram.h"

#include "glsl/FrameworkVertex.glsl.h"

namespace kf {

bool PassProgram::Compile() {
    return program_.Compile(glsl::FrameworkVertex, fragmentText_);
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
