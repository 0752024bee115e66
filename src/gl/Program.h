// A program compiled through the shared cache, with its uniform locations looked up once.
#pragma once

#include "gl/ContextNames.h"
#include "gl/GL.h"
#include "gl/ProgramCache.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace kf::gl {

class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Fails (and keeps nothing) when a stage does not compile or the program does not link.
    bool Compile(const std::string& vertexText, const std::string& fragmentText);
    // The same without waiting for the driver: the first step issues the build, a later one (or the
    // same, where the driver builds on the calling thread) finds it complete and answers made or
    // failed. The texts of the first step count.
    enum class Step { Underway, Made, Failed };
    Step BuildStep(const std::string& vertexText, const std::string& fragmentText);
    void Release();

    bool IsCompiled() const { return name_ != 0; }
    GLuint Name() const { return name_; }

    // -1 when the program does not use the uniform; setters then do nothing.
    GLint Location(const std::string& uniform) const;
    void Set(const std::string& uniform, float value) const;
    void Set(const std::string& uniform, float x, float y) const;
    void Set(const std::string& uniform, float x, float y, float z) const;
    void Set(const std::string& uniform, float x, float y, float z, float w) const;
    void SetInt(const std::string& uniform, int value) const;

private:
    bool Adopt(const AcquiredProgram& acquired);

    GLuint name_ = 0;
    std::optional<ProgramBuild> underway_;
    ContextKey context_; // the program belongs to the context it was compiled on
    mutable std::unordered_map<std::string, GLint> locations_;
};

} // namespace kf::gl
