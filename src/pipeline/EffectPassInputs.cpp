/*
 * Binds the shared input textures for one effect pass and points the program's samplers and
 * uniforms at them. The constructor does all the work and the scoped members hold the bindings, so
 * the object must live until the pass has drawn.
 */
#include "pipeline/EffectPassInputs.h"

#include "pipeline/TextureUnits.h"
#include "shaders/LumpDrift.h"

namespace kf {

EffectPassInputs::EffectPassInputs(const PipelineHost& host, const gl::Program& program,
                                   const FrameState& frame, const FieldTargets& fields, bool motionEnabled,
                                   Size resolution)
    : input_(unit::kInput, frame.input), mask_(unit::kMask, fields.mask.Latest().texture),
      motion_(unit::kMotion, motionEnabled ? fields.motion.Latest().texture : 0),
      physics_(unit::kPhysics, fields.physics.Latest().texture) {
    host.SendKitUniforms(program);
    // Must follow SendKitUniforms, or the kit's value would replace this pass's own size.
    program.Set("resolution", static_cast<float>(resolution.width), static_cast<float>(resolution.height));
    program.SetInt("inputTexture", unit::kInput);
    program.Set("maxUV", frame.maxUV[0], frame.maxUV[1]);
    program.SetInt("maskField", unit::kMask);
    program.Set("fieldTexel", frame.fieldTexel[0], frame.fieldTexel[1]);
    program.Set("beatClock", frame.beatClockBeforeBar);
    SendLumpDrift(program, host.KitClock().Seconds());
    if (motionEnabled)
        program.SetInt("motionField", unit::kMotion);
    program.SetInt("physField", unit::kPhysics);
}

} // namespace kf
