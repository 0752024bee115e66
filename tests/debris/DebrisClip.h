// A keyed figure swinging across a plain background for two seconds, drawn through the plug-in
// with one debris material, so pieces are born, fly, land on the floor and fade. Every tenth frame
// is kept, stacked into one picture per material.
#pragma once

#include <StackedClip.h>

#include <string>
#include <vector>

namespace kftest {

struct DebrisMaterialOption {
    const char* name; // for file and test names
    float option;     // value of the "Material" parameter
};

// Every material, by the option that picks it.
std::vector<DebrisMaterialOption> AllDebrisMaterials();

// The clip with this material.
StackedClip DebrisClip(const DebrisMaterialOption& material);

} // namespace kftest
