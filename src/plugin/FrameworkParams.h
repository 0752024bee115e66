// The host controls every effect built on FXBase gets for the framework's own features.
#pragma once

#include "ffgl/Param.h"

#include <memory>
#include <vector>

namespace kf {

struct FrameworkParamChoices {
    bool addMotionParams; // the effect declared no Motion_Sens of its own
    bool make3D;
    int scopeDefault;
};

// The framework's parameters, in host order after the effect's own.
std::vector<std::shared_ptr<ffglqs::Param>> FrameworkParams(const FrameworkParamChoices& choices);

// "Motion_Sens" shows as "Motion Sens"; the name itself stays the uniform and lookup key.
std::string DisplayNameOf(const std::string& name);

} // namespace kf
