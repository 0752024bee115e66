// Host parameters: what the host lists, and the float uniform of the same name every frame.
#pragma once

#include "ffgl/FFGLAbi.h"

#include <memory>
#include <string>
#include <vector>

namespace ffglqs {

class Param {
public:
    Param(std::string name, uint32_t type, float defaultValue);
    virtual ~Param() = default;

    const std::string& GetName() const { return name_; }
    const std::string& GetDisplayName() const { return displayName_; }
    void SetDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
    uint32_t GetType() const { return type_; }
    float GetDefault() const { return default_; }
    float GetValue() const { return value_; }
    // Held to the values the parameter holds: a host value far outside them (Speed 1e38) would
    // otherwise reach its uniform and the arithmetic done with it.
    void SetValue(float value);

    virtual ffgl::RangeStruct GetRange() const { return {0.0f, 1.0f}; }
    virtual uint32_t GetElementCount() const { return 1; }
    // Null when the parameter has no such element.
    virtual const std::string* GetElementName(uint32_t) const { return nullptr; }
    // The value as the host shows it beside the control.
    virtual std::string ValueText() const;

protected:
    // The lowest and highest value the parameter holds: its range, unless its kind says otherwise.
    virtual ffgl::RangeStruct HeldValues() const { return GetRange(); }

private:
    std::string name_;
    std::string displayName_;
    uint32_t type_;
    float default_;
    float value_;
};

// A float exchanged with the host in its own units (for example 5 .. 200).
class ParamRange : public Param {
public:
    static std::shared_ptr<ParamRange> Create(std::string name, float defaultValue, ffgl::RangeStruct range);
    ParamRange(std::string name, float defaultValue, ffgl::RangeStruct range);
    ffgl::RangeStruct GetRange() const override { return range_; }

private:
    ffgl::RangeStruct range_;
};

// A choice among labels; its value is the chosen index.
class ParamOption : public Param {
public:
    static std::shared_ptr<ParamOption> Create(std::string name, std::vector<std::string> labels,
                                               uint32_t defaultIndex = 0);
    ParamOption(std::string name, std::vector<std::string> labels, uint32_t defaultIndex);
    uint32_t GetElementCount() const override { return static_cast<uint32_t>(labels_.size()); }
    const std::string* GetElementName(uint32_t element) const override;
    std::string ValueText() const override;
    // Nearest label index, clamped into the list.
    uint32_t ChosenIndex() const;

protected:
    // Any element's index. Hosts read the range of an option as 0 .. 1, but choose element i by
    // sending i.
    ffgl::RangeStruct HeldValues() const override;

private:
    std::vector<std::string> labels_;
};

} // namespace ffglqs
