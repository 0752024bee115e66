/*
 * Creates the framework's host controls as new parameter objects and derives the labels shown for
 * parameter names. The motion and 3D controls appear only when asked for; the rest are present for
 * every effect, with starting values for Scope and Mask_Source picked by the effect's scope
 * choice. The list is built by appending, so inserting a control shifts the position of all those
 * after it.
 */
#include "plugin/FrameworkParams.h"

#include <algorithm>

namespace kf {
namespace {

using ffglqs::ParamOption;
using ffglqs::ParamRange;

// Both numbers are positions in the option lists given to Scope and Mask_Source below; reordering
// those lists changes what these defaults select.
struct ScopeDefaults {
    uint32_t scope;      // 0 "Full Frame", 1 "Person"
    uint32_t maskSource; // 0 "Alpha (KervAlpha)", 1 "Luma Key"
};

// 2 starts on the full frame and 1 on the person found by luma key. Any other number, negative
// ones included, gives the person found by alpha.
ScopeDefaults DefaultsFor(int scopeDefault) {
    switch (scopeDefault) {
    case 2:
        return {0, 0};
    case 1:
        return {1, 1};
    default:
        return {1, 0};
    }
}

} // namespace

std::vector<std::shared_ptr<ffglqs::Param>> FrameworkParams(const FrameworkParamChoices& choices) {
    std::vector<std::shared_ptr<ffglqs::Param>> params;
    // Left out when the effect has its own Motion_Sens, which would otherwise be registered twice.
    // Motion_Mode, Motion and Motion_Decay are left out with it.
    if (choices.addMotionParams) {
        params.push_back(ParamOption::Create("Motion_Mode", {"No Motion", "Motion"}, 0));
        params.push_back(ParamRange::Create("Motion", 1.0f, {0.0f, 1.0f}));
        params.push_back(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
        params.push_back(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    }
    if (choices.make3D)
        params.push_back(ParamRange::Create("Studio_3D", 0.0f, {0.0f, 1.0f}));
    params.push_back(ParamRange::Create("Debris", 0.35f, {0.0f, 1.0f}));
    params.push_back(ParamRange::Create("Collide", 1.0f, {0.0f, 1.0f}));
    params.push_back(ParamRange::Create("Ground", 1.0f, {0.0f, 1.0f}));
    // The trailing 0 is the position of the starting option, here "None".
    params.push_back(ParamOption::Create("Material",
                                         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water",
                                          "Viscous", "Gas Fire", "Light", "Sparks", "Sand Dust", "Digital"},
                                         0));
    params.push_back(ParamRange::Create("Edge_Smooth", 0.8f, {0.0f, 1.0f}));
    params.push_back(ParamRange::Create("Inertia", 1.0f, {0.0f, 2.0f}));
    const ScopeDefaults defaults = DefaultsFor(choices.scopeDefault);
    params.push_back(ParamOption::Create("Scope", {"Full Frame", "Person"}, defaults.scope));
    params.push_back(
        ParamOption::Create("Mask_Source", {"Alpha (KervAlpha)", "Luma Key"}, defaults.maskSource));
    params.push_back(ParamRange::Create("Luma_Key", 0.12f, {0.0f, 1.0f}));
    params.push_back(ParamOption::Create("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));
    return params;
}

std::string DisplayNameOf(const std::string& name) {
    std::string display = name;
    // Every underscore is replaced, so "Volume_3D" is shown as "Volume 3D".
    std::replace(display.begin(), display.end(), '_', ' ');
    return display;
}

} // namespace kf
