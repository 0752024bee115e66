/*
 * Fills the records the host reads and remembers which object holds them. The slot keeps an
 * address, not a copy, so the object must outlive its use through Registered, and a later
 * construction replaces an earlier one.
 */
#include "ffgl/PluginInfo.h"

#include <algorithm>
#include <cstring>

namespace {
// A local static is ready on first use, so records built during static initialisation can register
// in whatever order files are initialised.
const CFFGLPluginInfo*& RegisteredSlot() {
    static const CFFGLPluginInfo* registered = nullptr;
    return registered;
}
} // namespace

CFFGLPluginInfo::CFFGLPluginInfo(Factory factory, const Identity& identity) : factory_(factory) {
    info_.APIMajorVersion = identity.apiMajor;
    info_.APIMinorVersion = identity.apiMinor;
    std::memcpy(info_.PluginUniqueID, identity.uniqueId, sizeof info_.PluginUniqueID);
    // The name field has no room for more: copy through the terminator, never past 16 bytes.
    const size_t withTerminator = std::strlen(identity.name) + 1;
    // A five-letter name copies 6 bytes, its terminator included.
    std::memcpy(info_.PluginName, identity.name, std::min(withTerminator, sizeof info_.PluginName));
    info_.PluginType = identity.pluginType;
    extended_.PluginMajorVersion = identity.pluginMajor;
    extended_.PluginMinorVersion = identity.pluginMinor;
    extended_.Description = identity.description;
    extended_.About = identity.about;
    extended_.FreeFrameExtendedDataSize = 0;
    extended_.FreeFrameExtendedDataBlock = nullptr;
    RegisteredSlot() = this;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() {
    return RegisteredSlot();
}
