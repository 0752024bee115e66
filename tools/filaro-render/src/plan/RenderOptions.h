// Parsing and checking of the renderer's option values (pure functions, no GL, no FFmpeg).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kfhost/PluginLibrary.h"

namespace filaro {

// Exit codes of filaro-render.
enum ExitCode : int {
    kExitOk = 0,
    kExitRender = 1, // GL context, plug-in instantiation or frame failure, encoder failure
    kExitUsage = 2,  // bad option value, unknown parameter, out of range, output exists without -y
    kExitInput = 3,  // input missing, unreadable or undecodable
    kExitOutput = 4, // output cannot be written
    kExitPlugin = 5, // plug-in library does not load
    kExitDevice = 5, // the GL device asked for is missing or unusable
};

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr uint32_t kMinSide = 16;
constexpr uint32_t kMaxSide = 8192;

// "WxH" (also "W:H" or "WXH"), both within kMinSide .. kMaxSide. Message in *error on failure.
std::optional<Size> parseSize(const std::string& text, std::string* error);

// Strict number: the whole text must be a finite number.
std::optional<double> parseNumber(const std::string& text);

// A frame rate: "25", "29.97" or a ratio such as "30000/1001", above 0 and up to 1000. Rates typed as
// 23.976, 29.97 or 59.94 are taken for the NTSC rates 24000/1001, 30000/1001 and 60000/1001.
std::optional<double> parseFrameRate(const std::string& text);

// "Name=value" split at the first '='.
bool splitAssignment(const std::string& text, std::string& name, std::string& value);

// A --set resolved against the plug-in's parameter table.
struct ParamSetting {
    uint32_t index = 0;
    std::string name; // the parameter's own name
    float value = 0.0f;
    std::string label;      // option label when the parameter is an option
    std::string expression; // the value as typed when it is neither a number nor a label: an expression
};

// Resolves "Name=value" (name or display name; for options a label or an element index). Errors name the
// valid parameters, the range, or the choices. Any other value is left for the caller to read as an
// expression, in `expression`.
std::optional<ParamSetting> resolveSetting(const std::vector<kfhost::ParameterInfo>& table,
                                           const std::string& text, std::string* error);

// "Name=min:max:count" (count 2 .. 64); for options also "Name=all" or "Name=Label1,Label2,...".
struct Sweep {
    uint32_t index = 0;
    std::string name;
    std::vector<float> values;
    std::vector<std::string> labels; // text for each cell
};
std::optional<Sweep> resolveSweep(const std::vector<kfhost::ParameterInfo>& table, const std::string& text,
                                  std::string* error);

// An option's choices as messages list them: "None", "Auto", ...
std::string optionChoices(const kfhost::ParameterInfo& p);

// The parameter table as --list-params prints it.
std::string formatParameterTable(const std::vector<kfhost::ParameterInfo>& table);

// "1 frame", "12 frames".
std::string countOf(int64_t n, const std::string& thing);

// Short value text: "32", "0.3", "0.95".
std::string formatValue(float v);

} // namespace filaro
