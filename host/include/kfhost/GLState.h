// Snapshot of the GL state an FFGL plug-in must hand back untouched, to compare before and after a call.
#pragma once

#include <array>
#include <string>

namespace kfhost {

struct GLStateSnapshot {
    static constexpr int kUnits = 16;
    int program = 0;
    int activeTexture = 0; // GL_TEXTURE0 + unit
    std::array<int, kUnits> texture2D{};
    int vertexArray = 0;
    int arrayBuffer = 0;
    int drawFramebuffer = 0;
    int readFramebuffer = 0;
    std::array<int, 4> viewport{};
    int copyReadBuffer = 0;
    int copyWriteBuffer = 0;
    std::array<float, 4> clearColor{};
    std::array<bool, 4> colorMask{};
    bool blend = false;
    bool depthTest = false;
    bool cullFace = false;
    bool scissorTest = false;

    bool operator==(const GLStateSnapshot& o) const;
    bool operator!=(const GLStateSnapshot& o) const { return !(*this == o); }
    // "" when equal, else one line per difference: "program: 0 -> 7".
    std::string diff(const GLStateSnapshot& after) const;
    std::string describe() const;
};

// Reads the state of the current context. It switches the active unit to read the per-unit bindings and
// restores it, so the snapshot itself changes nothing.
GLStateSnapshot captureGLState();

} // namespace kfhost
