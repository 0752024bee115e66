// Turns an effect's fragment source into the complete fragment programs the framework runs:
// compile-time switches, the renamed entry point, the shared library around it and the guarded
// built-ins. Plain text work, done once per instance without GL.
#pragma once

#include <string>

namespace kf {

// The fixed GLSL blocks the composer joins around an effect.
struct ShaderBlocks {
    std::string safeMath;
    std::string commonLibrary;
    std::string mainWrapper;
};

// The framework's own blocks, embedded at build time.
const ShaderBlocks& FrameworkShaderBlocks();

struct ComposeRequest {
    std::string effectSource;
    bool make3D = false;
    bool motionParamsAdded = false;
    bool preEnabled = false;
    bool stateEnabled = false;
};

struct ComposedEffect {
    std::string mainCode;  // handed to the kit, which puts its header and parameter uniforms in front
    std::string preCode;   // empty unless the pre pass is enabled
    std::string stateCode; // empty unless the state pass is enabled
    bool genericInertia = false;
};

// True when the effect leaves body inertia to the framework: its source never mentions
// "bodyVel" nor "inertia" (comments included).
bool UsesGenericInertia(const std::string& effectSource);

// Routes calls of risky built-ins (pow, log, sqrt, ...) to their guarded fx versions.
std::string RewriteBuiltins(std::string text);

ComposedEffect ComposeEffect(const ComposeRequest& request, const ShaderBlocks& blocks);

} // namespace kf
