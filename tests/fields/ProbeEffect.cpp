// A second effect on the framework, for tests only: it leaves the motion parameters to the
// framework (so it gets the motion reveal), reads the body velocity itself (so no generic
// inertia), and switches on the pre pass, three state steps per frame and three echoes.
#include "ffgl/PluginInfo.h"
#include "plugin/FXBase.h"

#include "glsl/Probe.glsl.h"

namespace {

using ffglqs::ParamRange;

class Probe : public FXBase {
public:
    Probe() {
        EnablePre();
        EnableState(1.0f, 3);
        EnableHistory(3);
        AddParam(ParamRange::Create("View", 0.0f, {0.0f, 9.0f}));
        AddParam(ParamRange::Create("Delay", 0.0f, {0.0f, 2.0f}));
        BuildEffect(kf::glsl::Probe, /*make3D=*/false, /*autoMaterial=*/0, /*scopeDefault=*/2);
    }
};

uint32_t CreateProbe(std::unique_ptr<CFFGLPlugin>& instance) {
    instance = std::make_unique<Probe>();
    return ffgl::FF_SUCCESS;
}

const CFFGLPluginInfo kProbeInfo(CreateProbe, {"KXPB", "Kerv FX Probe", 2, 1, 1, 0, ffgl::FF_EFFECT, "", ""});

} // namespace
