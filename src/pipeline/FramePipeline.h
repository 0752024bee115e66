// The frame driver: sizes the fields and the main pass, runs the pass groups in their fixed order,
// draws the effect and scales it up to the host's viewport.
#pragma once

#include "ffgl/FFGLAbi.h"
#include "pipeline/EffectConfig.h"
#include "pipeline/PipelineHost.h"

namespace kf {

class FramePipeline {
public:
    FramePipeline(PipelineHost& host, const EffectConfig& config, const BuildResults& built);

    // Compiles the framework's pass programs in their fixed order; the first failure stops.
    bool Init();
    uint32_t Render(const ffgl::ProcessOpenGLStruct& frame);
    // Releases every program and target and forgets every stored size.
    void Clean();

private:
    PipelineHost& host_;
    const EffectConfig& config_;
    const BuildResults& built_;
};

} // namespace kf
