#include "shaders/MainBuilds.h"

#include <algorithm>
#include <cstdio>

namespace kf {
namespace {

size_t StatesOf(const MainSwitch& sw) {
    return sw.splitByInertiaSource ? 3 : 2;
}

void AddPins(PinSet& pins, const MainSwitch& sw, size_t state) {
    if (state == static_cast<size_t>(SwitchState::Off))
        pins.push_back({sw.parameter, 0.0f});
    else if (sw.splitByInertiaSource)
        pins.push_back(
            {"fxInertiaPre", state == static_cast<size_t>(SwitchState::OnFromInertiaField) ? 1.0f : 0.0f});
}

std::string Constant(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string literal = text;
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0";
    return literal;
}

} // namespace

size_t MainBuilds::Count() const {
    size_t count = 1;
    for (const MainSwitch& sw : switches_)
        count *= StatesOf(sw);
    return count;
}

std::vector<PinSet> MainBuilds::PinSets() const {
    std::vector<PinSet> sets(Count());
    for (size_t index = 0; index < sets.size(); ++index) {
        size_t rest = index;
        for (const MainSwitch& sw : switches_) {
            AddPins(sets[index], sw, rest % StatesOf(sw));
            rest /= StatesOf(sw);
        }
    }
    return sets;
}

size_t MainBuilds::IndexOf(const std::vector<SwitchState>& states) const {
    size_t index = 0, stride = 1;
    for (size_t i = 0; i < switches_.size() && i < states.size(); ++i) {
        // A switch without an inertia source of its own is simply on.
        index += std::min(static_cast<size_t>(states[i]), StatesOf(switches_[i]) - 1) * stride;
        stride *= StatesOf(switches_[i]);
    }
    return index;
}

size_t MainBuilds::IndexFor(const std::function<float(const std::string&)>& valueOf,
                            bool inertiaField) const {
    std::vector<SwitchState> states;
    for (const MainSwitch& sw : switches_)
        states.push_back(valueOf(sw.parameter) == 0.0f ? SwitchState::Off
                         : inertiaField                ? SwitchState::OnFromInertiaField
                                                       : SwitchState::On);
    return IndexOf(states);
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
