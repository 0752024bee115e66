// Parameters that move: a --set value written in FFmpeg's expression syntax, evaluated for every output
// frame with the frame's time, its number, the render's length, the host's beat phase and the sound's
// levels as variables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AVExpr;

namespace filaro {

// The variables an expression may name, in the order of their values in FrameVariables.
enum FrameVariable : int {
    kVarTime,    // t: seconds of output time
    kVarFrame,   // n: frame number
    kVarLength,  // T: length of the render in seconds
    kVarBeatPos, // beatpos: the bar phase sent to the plug-in
    kVarRms,     // the sound's levels, 0 to 1
    kVarBass,
    kVarMid,
    kVarHigh,
    kVarBeat,
    kVariableCount
};
using FrameVariables = std::array<double, kVariableCount>;

// "t, n, T, beatpos, rms, bass, mid, high, beat"
std::string variableNames();
bool isSoundVariable(int variable);

class ParameterExpression {
public:
    // Null when the text does not parse; *error then holds FFmpeg's message, or "unknown variable 'x'"
    // for a name that is neither a variable nor one of FFmpeg's constants.
    static std::unique_ptr<ParameterExpression> parse(const std::string& text, std::string* error);
    ~ParameterExpression();
    ParameterExpression(const ParameterExpression&) = delete;
    ParameterExpression& operator=(const ParameterExpression&) = delete;

    bool uses(int variable) const { return uses_[size_t(variable)] > 0; }
    bool usesSound() const;
    // The same value for every frame: no variable, and none of FFmpeg's functions that keep memory
    // between evaluations or draw random numbers.
    bool constant() const { return constant_; }
    double evaluate(const FrameVariables& values);

private:
    ParameterExpression() = default;

    AVExpr* expr_ = nullptr;
    std::array<unsigned, kVariableCount> uses_{};
    bool constant_ = false;
};

// A parameter whose value an expression gives.
struct AnimatedParameter {
    uint32_t index = 0;
    std::string name;
    float min = 0, max = 1;
    bool option = false;  // its value is an option's index: rounded
    float startValue = 0; // what it holds before the first frame (its default)
    std::string text;     // the expression as typed
    std::shared_ptr<ParameterExpression> expression;

    // A value of the expression as the parameter takes it: held to its range, an option's index rounded.
    float hold(double value) const;
    bool inRange(double value) const { return value >= min && value <= max; }
    // For messages: "Level=3*t-1 gives 2"; "Level's range 0 .. 1".
    std::string gives(double value) const;
    std::string range() const;
};

// The animated parameters' values frame by frame. A value that is not finite keeps the parameter's value
// of the frame before; one outside the range is held to it. Each is reported once for each parameter, with
// the time it first happened.
class ParameterAnimation {
public:
    explicit ParameterAnimation(std::vector<AnimatedParameter> parameters);

    bool empty() const { return parameters_.empty(); }
    // For each animated parameter, its index and this frame's value.
    const std::vector<std::pair<uint32_t, float>>& valuesAt(const FrameVariables& values);
    // "Glow=0.5+0.4*sin(2*PI*t) each second from 0 s: 0.5 0.9 0.5", a line for each parameter: the value
    // it held at every whole second of the frames so far.
    std::string valuesEachSecond() const;

private:
    void reportOnce(size_t parameter, double value, const FrameVariables& values);
    // Before a frame at `seconds` takes its values: the seconds since the frame before, which showed the
    // values it holds; after it: the second it starts on.
    void keepSecondsBefore(double seconds);
    void keepSecondAt(double seconds);

    std::vector<AnimatedParameter> parameters_;
    std::vector<std::pair<uint32_t, float>> current_;
    std::vector<bool> reportedNotFinite_, reportedOutside_;
    std::vector<std::vector<float>> eachSecond_; // for each parameter
    int64_t nextSecond_ = 0;
};

} // namespace filaro
