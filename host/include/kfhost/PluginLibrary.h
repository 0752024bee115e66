// Loads an FFGL 2.x plug-in library (dlopen, LoadLibrary on Windows) and answers the questions a host
// asks through plugMain.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ffgl/FFGLAbi.h"

namespace kfhost {

// One row of the parameter table a host sees.
struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName;
    uint32_t type = 0;
    float defaultValue = 0.0f;
    float min = 0.0f;
    float max = 1.0f;
    std::vector<std::string> elements; // option labels (type 11), empty otherwise

    bool isOption() const { return type == ffgl::FF_TYPE_OPTION; }
    // "standard", "option", "boolean", ... for listings.
    std::string typeName() const;
};

class PluginLibrary {
public:
    PluginLibrary() = default;
    // Loads at once; check ok() / error().
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // dlopen(RTLD_NOW | RTLD_LOCAL), find plugMain (required) and SetLogCallback (optional).
    bool load(const std::string& path);
    void unload();
    bool ok() const { return plugMain_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

    // Raw entry point.
    ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input, void* instance = nullptr) const;
    ffgl::FFMixed callUInt(uint32_t code, uint32_t value = 0, void* instance = nullptr) const;
    ffgl::FFMixed callPtr(uint32_t code, const void* pointer, void* instance = nullptr) const;
    ffgl::PlugMainFn plugMain() const { return plugMain_; }

    bool hasSetLogCallback() const { return setLog_ != nullptr; }
    bool setLogCallback(ffgl::LogFn fn) const;

    // Code 34 / 2.
    bool initialise() const;
    bool deinitialise() const;

    // Code 0: null when the answer is null or the failure pointer.
    const ffgl::PluginInfoStruct* info() const;
    std::string uniqueId() const; // the 4 identifier characters
    std::string name() const;     // the 16-byte name field up to its terminator
    // Code 13.
    const ffgl::PluginExtendedInfoStruct* extendedInfo() const;
    // Code 10.
    uint32_t capability(uint32_t cap) const;

    // Parameters (answered from the information instance unless an instance is given where allowed).
    uint32_t parameterCount() const;                                                // 4
    std::optional<std::string> parameterName(uint32_t index) const;                 // 5
    std::optional<float> parameterDefault(uint32_t index) const;                    // 6
    std::optional<uint32_t> parameterType(uint32_t index) const;                    // 15
    std::optional<std::pair<float, float>> parameterRange(uint32_t index) const;    // 41
    uint32_t parameterElementCount(uint32_t index, void* instance = nullptr) const; // 31
    std::optional<std::string> parameterElementName(uint32_t index, uint32_t element,
                                                    void* instance = nullptr) const;                 // 35
    std::optional<std::string> parameterDisplayName(uint32_t index, void* instance = nullptr) const; // 51
    std::optional<std::string> parameterGroup(uint32_t index) const;                                 // 50

    // The whole table, in index order.
    std::vector<ParameterInfo> parameters(void* instance = nullptr) const;
    // Index by exact name, then by display name, then case-insensitively by either.
    std::optional<uint32_t> findParameter(const std::string& nameOrDisplayName) const;

private:
    void* handle_ = nullptr;
    ffgl::PlugMainFn plugMain_ = nullptr;
    ffgl::SetLogCallbackFn setLog_ = nullptr;
    std::string path_;
    std::string error_;
};

// Finds a parameter in a table by name or display name (exact first, then case-insensitive).
const ParameterInfo* findParameter(const std::vector<ParameterInfo>& table, const std::string& key);
// Option element index by label (exact, then case-insensitive); nullopt when absent.
std::optional<uint32_t> findOptionElement(const ParameterInfo& param, const std::string& label);

} // namespace kfhost
