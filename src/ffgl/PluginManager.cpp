/*
 * Finds parameters by position or by name; the manager keeps ownership of what it returns, and the
 * first of several equal names wins.
 */
#include "ffgl/PluginManager.h"

ffglqs::Param* CFFGLPluginManager::GetParam(uint32_t index) const {
    return index < params_.size() ? params_[index].get() : nullptr;
}

ffglqs::Param* CFFGLPluginManager::FindParam(const std::string& name) const {
    for (const auto& param : params_)
        if (param->GetName() == name)
            return param.get();
    return nullptr;
}
