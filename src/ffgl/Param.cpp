/*
 * Keeps parameter values within bounds and turns them into text for the host. SetValue asks the
 * virtual HeldValues for its limits, so a plain range uses its own and an option uses its label
 * indices. The constructor stores the default without that clamp.
 */
#include "ffgl/Param.h"

#include <cmath>
#include <cstdio>

namespace ffglqs {

Param::Param(std::string name, uint32_t type, float defaultValue)
    : name_(std::move(name)), displayName_(name_), type_(type), default_(defaultValue), value_(defaultValue) {
}

void Param::SetValue(float value) {
    const ffgl::RangeStruct held = HeldValues();
    // With 0 .. 1 held, 1e38 becomes 1 and -3 becomes 0. fmax returns the other operand when one
    // is NaN, so a NaN ends as the minimum.
    value_ = std::fmin(std::fmax(value, held.min), held.max);
}

std::string Param::ValueText() const {
    char text[32];
    // Text longer than 31 characters is cut, not written past the buffer.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(GetValue()));
    return text;
}

std::shared_ptr<ParamRange> ParamRange::Create(std::string name, float defaultValue,
                                               ffgl::RangeStruct range) {
    return std::make_shared<ParamRange>(std::move(name), defaultValue, range);
}

ParamRange::ParamRange(std::string name, float defaultValue, ffgl::RangeStruct range)
    : Param(std::move(name), ffgl::FF_TYPE_STANDARD, defaultValue), range_(range) {}

std::shared_ptr<ParamOption> ParamOption::Create(std::string name, std::vector<std::string> labels,
                                                 uint32_t defaultIndex) {
    return std::make_shared<ParamOption>(std::move(name), std::move(labels), defaultIndex);
}

ParamOption::ParamOption(std::string name, std::vector<std::string> labels, uint32_t defaultIndex)
    : Param(std::move(name), ffgl::FF_TYPE_OPTION, static_cast<float>(defaultIndex)),
      labels_(std::move(labels)) {}

const std::string* ParamOption::GetElementName(uint32_t element) const {
    return element < labels_.size() ? &labels_[element] : nullptr;
}

ffgl::RangeStruct ParamOption::HeldValues() const {
    // Four labels give 0 .. 3. The empty case comes first because size() - 1 would wrap around.
    return {0.0f, labels_.empty() ? 0.0f : static_cast<float>(labels_.size() - 1)};
}

uint32_t ParamOption::ChosenIndex() const {
    const float value = GetValue();
    // Written as a negation so that NaN also gives 0 and never reaches lround.
    if (!(value > 0.0f) || labels_.empty())
        return 0;
    const float last = static_cast<float>(labels_.size() - 1);
    // With three labels, 1.6 rounds to 2 and 7 is cut to 2.
    return static_cast<uint32_t>(std::lround(std::fmin(value, last)));
}

std::string ParamOption::ValueText() const {
    const std::string* label = GetElementName(ChosenIndex());
    return label ? *label : std::string();
}

} // namespace ffglqs
