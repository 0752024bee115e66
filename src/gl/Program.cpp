/*
 * Holds one reference to a shared program and sets uniforms on it. Compile gets the program in one
 * waiting call, while BuildStep is called repeatedly and keeps the unfinished build in underway_
 * until Adopt takes over the name and its context. Release gives back an unfinished build as well
 * as the reference; destruction does neither, so the owner calls it.
 */
#include "gl/Program.h"

#include "gl/ProgramCache.h"

namespace kf::gl {

bool Program::Compile(const std::string& vertexText, const std::string& fragmentText) {
    Release();
    return Adopt(AcquireProgram(vertexText, fragmentText));
}

Program::Step Program::BuildStep(const std::string& vertexText, const std::string& fragmentText) {
    if (name_)
        return Step::Made;
    if (!underway_)
        underway_ = StartProgram(vertexText, fragmentText);
    if (!ProgramComplete(*underway_))
        return Step::Underway;
    const bool made = Adopt(FinishProgram(*underway_));
    // Emptied after a failure too, so a further step would start a new build from the texts it is
    // given.
    underway_.reset();
    return made ? Step::Made : Step::Failed;
}

bool Program::Adopt(const AcquiredProgram& acquired) {
    name_ = acquired.name;
    context_ = acquired.context;
    return name_ != 0;
}

void Program::Release() {
    if (underway_)
        AbandonProgram(*underway_);
    underway_.reset();
    ReleaseProgram(context_, name_);
    name_ = 0;
    // Locations hold for one program only: kept ones could address the wrong uniforms in the next.
    locations_.clear();
}

GLint Program::Location(const std::string& uniform) const {
    if (!name_)
        return -1;
    auto found = locations_.find(uniform);
    if (found != locations_.end())
        return found->second;
    GLint location = glGetUniformLocation(name_, uniform.c_str());
    // A -1 is remembered as well, so an unused uniform costs one driver query, not one per call.
    locations_.emplace(uniform, location);
    return location;
}

// Uniform setters act on the bound program, as the passes bind theirs before setting values.
void Program::Set(const std::string& uniform, float value) const {
    if (GLint at = Location(uniform); at >= 0)
        glUniform1f(at, value);
}

void Program::Set(const std::string& uniform, float x, float y) const {
    if (GLint at = Location(uniform); at >= 0)
        glUniform2f(at, x, y);
}

void Program::Set(const std::string& uniform, float x, float y, float z) const {
    if (GLint at = Location(uniform); at >= 0)
        glUniform3f(at, x, y, z);
}

void Program::Set(const std::string& uniform, float x, float y, float z, float w) const {
    if (GLint at = Location(uniform); at >= 0)
        glUniform4f(at, x, y, z, w);
}

void Program::SetInt(const std::string& uniform, int value) const {
    if (GLint at = Location(uniform); at >= 0)
        glUniform1i(at, value);
}

} // namespace kf::gl
