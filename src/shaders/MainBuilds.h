// The builds of an effect's main program. A feature that a parameter switches off at 0 costs a
// software rasteriser its whole branch on every pixel even when off, so the main program is built
// once for every combination of its switches, with each switched-off parameter fixed at the
// constant 0: the compiler then leaves the feature out, and the build draws exactly what the one
// program with every branch would draw at that value.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kf {

// A uniform float turned into a constant in one build.
struct Pin {
    std::string uniform;
    float value;
};
using PinSet = std::vector<Pin>;

struct MainSwitch {
    std::string parameter; // 0 switches the feature off
    // The generic inertia has two ways to low-pass the spring when on: nine taps per pixel, or one
    // read of the field the frame low-passed. Each gets a build of its own.
    bool splitByInertiaSource = false;
};

// Which build of each switch a frame needs.
enum class SwitchState : size_t { Off = 0, On = 1, OnFromInertiaField = 2 };

class MainBuilds {
public:
    MainBuilds() = default;
    explicit MainBuilds(std::vector<MainSwitch> switches) : switches_(std::move(switches)) {}

    const std::vector<MainSwitch>& Switches() const { return switches_; }
    // One pin set per build, in build index order; a single empty set when there is no switch.
    std::vector<PinSet> PinSets() const;
    size_t Count() const;
    // The build index of one state per switch, in switch order.
    size_t IndexOf(const std::vector<SwitchState>& states) const;
    // The build a frame needs: a switch is off when its parameter's value is exactly 0, so the
    // build draws exactly what every branch would; `inertiaField` when the frame low-passed the
    // spring in its field pass.
    size_t IndexFor(const std::function<float(const std::string&)>& valueOf, bool inertiaField) const;

private:
    std::vector<MainSwitch> switches_;
};

// Replaces the declaration "uniform float NAME;" of every pinned uniform by a constant of its
// value; a pin whose declaration is not in the text changes nothing.
std::string PinUniforms(std::string text, const PinSet& pins);

} // namespace kf
