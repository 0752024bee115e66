/*
 * Numbers the on/off combinations of the switches and writes one combination into shader text.
 * PinSets and IndexFor must read the bits alike, since the index found for a frame selects the
 * build made from the pin set at that position.
 */
#include "shaders/MainBuilds.h"

#include <cstdio>

namespace kf {
namespace {

std::string Constant(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string literal = text;
    // A value of 0 prints as "0", which GLSL reads as an int, so it becomes "0.0"; 0.5 and 1e-05
    // already read as floats.
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal;
}

} // namespace

// With two switches, set 0 pins both, set 1 only the second and set 3 none.
std::vector<PinSet> MainBuilds::PinSets() const {
    std::vector<PinSet> sets(Count());
    for (size_t index = 0; index < sets.size(); ++index)
        for (size_t bit = 0; bit < switches_.size(); ++bit)
            if ((index & (size_t(1) << bit)) == 0)
                sets[index].push_back({switches_[bit], 0.0f});
    return sets;
}

size_t MainBuilds::IndexFor(const std::function<float(const std::string&)>& valueOf) const {
    size_t index = 0;
    for (size_t bit = 0; bit < switches_.size(); ++bit)
        if (valueOf(switches_[bit]) != 0.0f)
            index |= size_t(1) << bit;
    return index;
}

std::string PinUniforms(std::string text, const PinSet& pins) {
    for (const Pin& pin : pins) {
        const std::string declaration = "uniform float " + pin.uniform + ";";
        if (size_t at = text.find(declaration); at != std::string::npos)
            text.replace(at, declaration.size(),
                         "const float " + pin.uniform + " = " + Constant(pin.value) + ";");
    }
    return text;
}

} // namespace kf
