// What the effect's own pre and state programs read besides their own targets: the kit's uniforms,
// the current input and the analysis fields, on the units the main program uses too.
#pragma once

#include "gl/Program.h"
#include "gl/ScopedBindings.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/FrameState.h"
#include "pipeline/PipelineHost.h"

namespace kf {

class EffectPassInputs {
public:
    // Expects `program` current. `resolution` overrides the kit's value.
    EffectPassInputs(const PipelineHost& host, const gl::Program& program, const FrameState& frame,
                     const FieldTargets& fields, bool motionEnabled, Size resolution);

private:
    gl::ScopedTexture input_;
    gl::ScopedTexture mask_;
    gl::ScopedTexture motion_;
    gl::ScopedTexture physics_;
};

} // namespace kf
