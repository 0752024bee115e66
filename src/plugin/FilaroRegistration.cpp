// The plug-in the library offers to hosts.
#include "ffgl/PluginInfo.h"
#include "plugin/TavoFilaro.h"

namespace {

uint32_t CreateFilaro(std::unique_ptr<CFFGLPlugin>& instance) {
    instance = std::make_unique<Tavo_Filaro>();
    return ffgl::FF_SUCCESS;
}

const CFFGLPluginInfo kFilaroInfo(CreateFilaro, {"KR17", "Kerv Filaro", 2, 1, 1, 0, ffgl::FF_EFFECT, "", ""});

} // namespace
