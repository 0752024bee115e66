// Loading the plug-in DLL as a Windows host does.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "kfhost/PluginLibrary.h"

namespace kfhost {
namespace {

std::string systemMessage(DWORD code) {
    char text[512] = {};
    // The ignore flag is needed because system messages may hold placeholders such as %1, and no
    // arguments are passed to fill them.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages usually end in a line break, which would split the one-line error text. If
    // nothing is left, or the code was unknown and length is 0, the number stands in, as in "error
    // 126".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

template <typename Function> Function exported(HMODULE module, const char* name) {
    // GetProcAddress gives null for a missing export, and null survives both casts, so load can
    // test the result directly.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

bool PluginLibrary::load(const std::string& path) {
    unload();
    path_ = path;
    error_.clear();
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) {
        error_ = "cannot load plug-in '" + path + "': " + systemMessage(GetLastError());
        return false;
    }
    auto plugMain = exported<ffgl::PlugMainFn>(module, "plugMain");
    if (!plugMain) {
        error_ = "'" + path + "' is not an FFGL plug-in: it exports no plugMain";
        // handle_ is still null here, so unload would not free this module.
        FreeLibrary(module);
        return false;
    }
    handle_ = module;
    plugMain_ = plugMain;
    // Optional, unlike plugMain: null only makes setLogCallback return false.
    setLog_ = exported<ffgl::SetLogCallbackFn>(module, "SetLogCallback");
    return true;
}

void PluginLibrary::unload() {
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
    plugMain_ = nullptr;
    setLog_ = nullptr;
}

} // namespace kfhost
