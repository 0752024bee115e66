#pragma once

#include "ffgl/Clock.h"
#include "ffgl/PluginManager.h"
#include "gl/Program.h"
#include "gl/ScreenQuad.h"

#include <string>

namespace kf {

// The instance as the frame pipeline sees it: parameters by name, the kit's main builds, quad,
// clock and host values, and the effect's hooks.
class PipelineHost {
public:
    virtual ~PipelineHost() = default;
    virtual const ffglqs::Param* Lookup(const std::string& name) const = 0;
    virtual const gl::Program& Main(size_t build) const = 0;
    virtual size_t MainBuildCount() const = 0;
    // Made, or failed: nothing more to do for the build.
    virtual bool MainBuildSettled(size_t build) const = 0;
    virtual void AdvanceMainBuild(size_t build) = 0;
    virtual const gl::ScreenQuad& ScreenQuad() const = 0;
    virtual const ffglqs::Clock& KitClock() const = 0;
    virtual const CFFGLPlugin& HostState() const = 0;
    virtual bool CompileParamProgram(gl::Program& program, const std::string& code) const = 0;
    virtual void SendKitUniforms(const gl::Program& program) const = 0;
    virtual void OnFieldsReady() = 0;
    virtual void OnBeforeMainDraw() = 0;
    virtual void OnAfterMainDraw() = 0;

    // The parameter's current value, or `fallback` when the effect has no such parameter.
    float Value(const std::string& name, float fallback) const {
        const ffglqs::Param* param = Lookup(name);
        return param ? param->GetValue() : fallback;
    }
};

} // namespace kf
