// The builds of an effect's main program. A feature that a parameter switches off at 0 costs a
// software rasteriser its whole branch on every pixel even when off, so the main program is built
// once for every on/off combination of its switches, with each switched-off parameter fixed at the
// constant 0: the compiler then leaves the feature out, and the build draws exactly what the one
// program with every branch would draw at that value. Every build is compiled in the instance's
// first frames, so the switches are few: each one doubles that work.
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

class MainBuilds {
public:
    MainBuilds() = default;
    // Parameters whose value 0 switches a costly feature off.
    explicit MainBuilds(std::vector<std::string> switches) : switches_(std::move(switches)) {}

    const std::vector<std::string>& Switches() const { return switches_; }
    size_t Count() const { return size_t(1) << switches_.size(); }
    // One pin set per build: bit i of the build index set when switch i is on.
    std::vector<PinSet> PinSets() const;
    // The build a frame needs: a switch is off when its parameter is exactly 0, the one value at
    // which the constant draws what the uniform would, whatever the effect does with it.
    size_t IndexFor(const std::function<float(const std::string&)>& valueOf) const;

private:
    std::vector<std::string> switches_;
};

// Replaces the declaration "uniform float NAME;" of every pinned uniform by a constant of its
// value; a pin whose declaration is not in the text changes nothing.
std::string PinUniforms(std::string text, const PinSet& pins);

} // namespace kf
