// The instances the host holds, so a pointer the host passes is checked before it is used, and
// the information instance that answers parameter questions before any real instance exists.
#pragma once

#include "ffgl/PluginManager.h"

#include <memory>

namespace ffgl {

// The live instance behind a host's pointer; null for null, foreign or already destroyed ones.
CFFGLPlugin* FindInstance(void* handle);

// Takes ownership; the pointer is the handle the host gets.
CFFGLPlugin* AdoptInstance(std::unique_ptr<CFFGLPlugin> instance);
void DestroyInstance(CFFGLPlugin* instance);

// Made with the factory on first need (no GL ever); null if the factory fails.
CFFGLPlugin* InformationInstance();
void DestroyInformationInstance();

// The instance a question with an optional instance is answered from.
inline CFFGLPlugin* InstanceOrInformation(void* handle) {
    return handle ? FindInstance(handle) : InformationInstance();
}

} // namespace ffgl
