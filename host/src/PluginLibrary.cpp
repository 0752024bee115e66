/*
 * Loads an FFGL plug-in with the system's dynamic loader and wraps its plugMain function in typed
 * queries. Messages go through call, for which callUInt and callPtr pack the argument, and the
 * parameter queries turn FFGL's fail answers into empty optionals or zero. parameters gathers
 * those queries into a table that findParameter searches by name, and findOptionElement searches
 * the labels of one entry. A load must succeed first: without plugMain, call answers FF_FAIL by
 * itself.
 */
#include "kfhost/PluginLibrary.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kfhost {
namespace {

using ffgl::FFMixed;

// FFGL can report failure as null or as its fail value in pointer form, and neither may be
// dereferenced.
bool failedPointer(const void* p) {
    return p == nullptr || p == ffgl::failPointer();
}

std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

std::string ParameterInfo::typeName() const {
    // The cases are FFGL's numeric parameter types. A number outside the list still gives readable
    // text: 7 becomes "type 7".
    switch (type) {
    case 0:
        return "boolean";
    case 1:
        return "event";
    case 2:
        return "red";
    case 3:
        return "green";
    case 4:
        return "blue";
    case 5:
        return "x";
    case 6:
        return "y";
    case 10:
        return "standard";
    case 11:
        return "option";
    case 12:
        return "buffer";
    case 13:
        return "integer";
    case 14:
        return "file";
    case 100:
        return "text";
    case 200:
        return "hue";
    case 201:
        return "saturation";
    case 202:
        return "brightness";
    case 203:
        return "alpha";
    default:
        return "type " + std::to_string(type);
    }
}

PluginLibrary::PluginLibrary(const std::string& path) {
    load(path);
}

PluginLibrary::~PluginLibrary() {
    unload();
}

#ifndef _WIN32 // Windows loads through LoadLibrary (PluginLibraryWin32.cpp).
bool PluginLibrary::load(const std::string& path) {
    // The old library goes first, so a failed load leaves the object empty rather than still
    // holding the previous plug-in.
    unload();
    path_ = path;
    error_.clear();
    struct stat st {};
    // A path (not a bare library name for the loader's search) must exist: say so plainly.
    if (path.find('/') != std::string::npos && ::stat(path.c_str(), &st) != 0) {
        error_ = "cannot load plug-in '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Clears any older message, so that the dlerror call after a failed dlopen reports that
    // failure.
    dlerror();
    // RTLD_NOW resolves symbols here, so a missing one fails the load instead of a later call.
    // RTLD_LOCAL keeps the plug-in's symbols out of the global scope, which matters because every
    // FFGL plug-in exports the same plugMain.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        error_ = "cannot load plug-in '" + path + "': " + (e ? e : "dlopen failed");
        return false;
    }
    dlerror();
    void* sym = dlsym(h, "plugMain");
    if (!sym) {
        error_ = "'" + path + "' is not an FFGL plug-in: it exports no plugMain";
        // handle_ is not set yet, so unload would not know about this handle and it has to be
        // closed here.
        dlclose(h);
        return false;
    }
    handle_ = h;
    plugMain_ = reinterpret_cast<ffgl::PlugMainFn>(sym);
    // This export is optional: when it is absent the load still succeeds and setLogCallback
    // returns false.
    setLog_ = reinterpret_cast<ffgl::SetLogCallbackFn>(dlsym(h, "SetLogCallback"));
    return true;
}

// The function pointers lead into the library's code, so they are cleared along with the handle. A
// second call does nothing.
void PluginLibrary::unload() {
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
    plugMain_ = nullptr;
    setLog_ = nullptr;
}
#endif

FFMixed PluginLibrary::call(uint32_t code, FFMixed input, void* instance) const {
    if (!plugMain_)
        return ffgl::uintResult(ffgl::FF_FAIL);
    return plugMain_(code, input, instance);
}

FFMixed PluginLibrary::callUInt(uint32_t code, uint32_t value, void* instance) const {
    return call(code, ffgl::uintResult(value), instance);
}

FFMixed PluginLibrary::callPtr(uint32_t code, const void* pointer, void* instance) const {
    return call(code, ffgl::pointerResult(pointer), instance);
}

bool PluginLibrary::setLogCallback(ffgl::LogFn fn) const {
    if (!setLog_)
        return false;
    setLog_(fn);
    return true;
}

// load does not send this message, so initialising the plug-in is a separate step for the caller.
bool PluginLibrary::initialise() const {
    return callUInt(ffgl::FF_INITIALISE_V2).UIntValue == ffgl::FF_SUCCESS;
}
bool PluginLibrary::deinitialise() const {
    return callUInt(ffgl::FF_DEINITIALISE).UIntValue == ffgl::FF_SUCCESS;
}

const ffgl::PluginInfoStruct* PluginLibrary::info() const {
    void* p = callUInt(ffgl::FF_GET_INFO).PointerValue;
    // The struct is not copied; the pointer leads to the plug-in's own data and must not be used
    // after unload.
    return failedPointer(p) ? nullptr : static_cast<const ffgl::PluginInfoStruct*>(p);
}

std::string PluginLibrary::uniqueId() const {
    const auto* i = info();
    // The FFGL id is four characters with no terminator, so the length is given explicitly.
    return i ? std::string(i->PluginUniqueID, 4) : std::string();
}

std::string PluginLibrary::name() const {
    const auto* i = info();
    if (!i)
        return {};
    // The name field has a fixed size and may be full with no terminator, so strnlen stops at its
    // end.
    return std::string(i->PluginName, strnlen(i->PluginName, sizeof i->PluginName));
}

const ffgl::PluginExtendedInfoStruct* PluginLibrary::extendedInfo() const {
    void* p = callUInt(ffgl::FF_GET_EXTENDED_INFO).PointerValue;
    return failedPointer(p) ? nullptr : static_cast<const ffgl::PluginExtendedInfoStruct*>(p);
}

uint32_t PluginLibrary::capability(uint32_t cap) const {
    return callUInt(ffgl::FF_GET_PLUGIN_CAPS, cap).UIntValue;
}

uint32_t PluginLibrary::parameterCount() const {
    uint32_t n = callUInt(ffgl::FF_GET_NUM_PARAMETERS).UIntValue;
    // FF_FAIL is 0xFFFFFFFF; passed on as a count, it would send the loop in parameters through
    // over four billion indices.
    return n == ffgl::FF_FAIL ? 0 : n;
}

std::optional<std::string> PluginLibrary::parameterName(uint32_t index) const {
    void* p = callUInt(ffgl::FF_GET_PARAMETER_NAME, index).PointerValue;
    if (failedPointer(p))
        return std::nullopt;
    return std::string(static_cast<const char*>(p));
}

std::optional<float> PluginLibrary::parameterDefault(uint32_t index) const {
    uint32_t bits = callUInt(ffgl::FF_GET_PARAMETER_DEFAULT, index).UIntValue;
    if (bits == ffgl::FF_FAIL)
        return std::nullopt;
    return ffgl::bitsFloat(bits);
}

std::optional<uint32_t> PluginLibrary::parameterType(uint32_t index) const {
    uint32_t t = callUInt(ffgl::FF_GET_PARAMETER_TYPE, index).UIntValue;
    if (t == ffgl::FF_FAIL)
        return std::nullopt;
    return t;
}

std::optional<std::pair<float, float>> PluginLibrary::parameterRange(uint32_t index) const {
    ffgl::GetRangeStruct r{};
    r.parameterNumber = index;
    // The range starts as 0 to 1, so a plug-in that answers success without writing to it yields
    // that range.
    r.range.min = 0.0f;
    r.range.max = 1.0f;
    if (callPtr(ffgl::FF_GET_RANGE, &r).UIntValue != ffgl::FF_SUCCESS)
        return std::nullopt;
    return std::make_pair(r.range.min, r.range.max);
}

uint32_t PluginLibrary::parameterElementCount(uint32_t index, void* instance) const {
    uint32_t n = callUInt(ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, index, instance).UIntValue;
    return n == ffgl::FF_FAIL ? 0 : n;
}

std::optional<std::string> PluginLibrary::parameterElementName(uint32_t index, uint32_t element,
                                                               void* instance) const {
    ffgl::GetParameterElementStruct q{index, element};
    void* p = callPtr(ffgl::FF_GET_PARAMETER_ELEMENT_NAME, &q, instance).PointerValue;
    if (failedPointer(p))
        return std::nullopt;
    return std::string(static_cast<const char*>(p));
}

std::optional<std::string> PluginLibrary::parameterDisplayName(uint32_t index, void* instance) const {
    char buf[256] = {};
    ffgl::GetParameterGroupStruct q{};
    q.parameterNumber = index;
    q.stringBuffer.address = buf;
    q.stringBuffer.maxToWrite = sizeof buf - 1; // keep a terminator of our own
    if (callPtr(ffgl::FF_GET_PARAMETER_DISPLAY_NAME, &q, instance).UIntValue != ffgl::FF_SUCCESS)
        return std::nullopt;
    // The text ends at the first zero byte: "Speed" comes back as 5 characters, not as the whole
    // 256-byte buffer.
    return std::string(buf, strnlen(buf, sizeof buf));
}

std::optional<std::string> PluginLibrary::parameterGroup(uint32_t index) const {
    // Works as parameterDisplayName does, but the message goes out without an instance.
    char buf[256] = {};
    ffgl::GetParameterGroupStruct q{};
    q.parameterNumber = index;
    q.stringBuffer.address = buf;
    q.stringBuffer.maxToWrite = sizeof buf - 1;
    if (callPtr(ffgl::FF_GET_PARAMETER_GROUP, &q).UIntValue != ffgl::FF_SUCCESS)
        return std::nullopt;
    return std::string(buf, strnlen(buf, sizeof buf));
}

// Makes one entry per index, so a parameter's position in the table equals its index. A failed
// query fills in a fallback instead of dropping the entry, which would shift those after it.
std::vector<ParameterInfo> PluginLibrary::parameters(void* instance) const {
    std::vector<ParameterInfo> table;
    const uint32_t n = parameterCount();
    table.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        ParameterInfo p;
        p.index = i;
        p.name = parameterName(i).value_or("");
        p.type = parameterType(i).value_or(ffgl::FF_TYPE_STANDARD);
        p.defaultValue = parameterDefault(i).value_or(0.0f);
        auto dn = parameterDisplayName(i, instance);
        // A missing or empty display name falls back to the plain name, so lookups and listings
        // have something to show.
        p.displayName = (dn && !dn->empty()) ? *dn : p.name;
        if (p.type == ffgl::FF_TYPE_OPTION) {
            const uint32_t count = parameterElementCount(i, instance);
            for (uint32_t e = 0; e < count; ++e)
                p.elements.push_back(parameterElementName(i, e, instance).value_or(""));
            p.min = 0.0f;
            // The range of an option covers its element indices: 4 elements give 0 to 3. With no
            // elements the test keeps the unsigned count - 1 from wrapping round to a huge
            // maximum.
            p.max = count > 0 ? static_cast<float>(count - 1) : 0.0f;
        } else if (auto r = parameterRange(i)) {
            p.min = r->first;
            p.max = r->second;
        }
        table.push_back(std::move(p));
    }
    return table;
}

std::optional<uint32_t> PluginLibrary::findParameter(const std::string& key) const {
    // The table is rebuilt on each call, at the cost of several messages per parameter. For
    // repeated lookups, keep one table and use the free function.
    const auto table = parameters();
    // The namespace is spelled out because the member of the same name hides the free function.
    if (const ParameterInfo* p = kfhost::findParameter(table, key))
        return p->index;
    return std::nullopt;
}

// Searches from strict to loose: exact name, exact display name, then either one ignoring case. So
// for the key "Speed", a later entry displayed as "Speed" wins over an earlier one named "speed".
// Within a pass the first entry wins. The result points into table and is valid only as long as
// its elements stay in place.
const ParameterInfo* findParameter(const std::vector<ParameterInfo>& table, const std::string& key) {
    for (const auto& p : table)
        if (p.name == key)
            return &p;
    for (const auto& p : table)
        if (p.displayName == key)
            return &p;
    const std::string k = lower(key);
    for (const auto& p : table)
        if (lower(p.name) == k || lower(p.displayName) == k)
            return &p;
    return nullptr;
}

// An exact match is tried over the whole list first, so labels that differ only in case stay
// distinct. Duplicate labels give the lowest index.
std::optional<uint32_t> findOptionElement(const ParameterInfo& param, const std::string& label) {
    for (size_t e = 0; e < param.elements.size(); ++e)
        if (param.elements[e] == label)
            return static_cast<uint32_t>(e);
    const std::string k = lower(label);
    for (size_t e = 0; e < param.elements.size(); ++e)
        if (lower(param.elements[e]) == k)
            return static_cast<uint32_t>(e);
    return std::nullopt;
}

} // namespace kfhost
