// A short clip through the plug-in for every combination of the features the main program can
// leave out: a keyed figure that speeds up across a patterned background, so the mask, the body
// spring and the motion field all have something to show. Several late frames are kept, stacked
// into one picture per combination.
#pragma once

#include <StackedClip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kftest {

struct Switches {
    float studio3D;
    float volume3D;
    float inertia;
    // Output width; the height is 9/16 of it. At 160 the fields are finer than the picture, at 960
    // each field texel covers two pixels, as at the sizes hosts use.
    uint32_t width = 160;
};

// Every combination of off and on at the small size; "on" values sit well above each feature's
// threshold.
std::vector<Switches> AllSwitchCombinations();
// The body riding its spring at the larger size (the relightings read the undisplaced picture).
std::vector<Switches> LargeInertiaCombinations();

// File name of a combination's stacked frames, e.g. "studio0_volume1_inertia0.png", with the width
// in front at the larger size: "960_studio0_volume0_inertia1.png".
std::string ReferenceName(const Switches& switches);

// The clip with these switches.
StackedClip VariantClip(const Switches& switches);

} // namespace kftest
