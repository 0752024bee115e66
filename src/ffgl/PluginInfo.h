// The record the host reads before any instance exists, and the factory that makes instances.
#pragma once

#include "ffgl/PluginManager.h"

#include <memory>

class CFFGLPluginInfo {
public:
    using Factory = uint32_t (*)(std::unique_ptr<CFFGLPlugin>& instance);

    struct Identity {
        const char* uniqueId; // exactly four characters
        const char* name;     // at most 16 bytes with its terminator are kept
        uint32_t apiMajor, apiMinor;
        uint32_t pluginMajor, pluginMinor;
        uint32_t pluginType;
        const char* description;
        const char* about;
    };

    // Registers itself as the program's one plug-in; made during static initialisation.
    CFFGLPluginInfo(Factory factory, const Identity& identity);

    const ffgl::PluginInfoStruct& Info() const { return info_; }
    const ffgl::PluginExtendedInfoStruct& ExtendedInfo() const { return extended_; }
    uint32_t CreateInstance(std::unique_ptr<CFFGLPlugin>& instance) const { return factory_(instance); }

    // Null until a library registered its record.
    static const CFFGLPluginInfo* Registered();

private:
    Factory factory_;
    ffgl::PluginInfoStruct info_{};
    ffgl::PluginExtendedInfoStruct extended_{};
};
