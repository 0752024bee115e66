#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <sys/stat.h>

namespace kf::platform {
namespace {

constexpr int kDocumentsFolderId = 5; // CSIDL_PERSONAL

using GetFolderPathW = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

std::string Utf8FromWide(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(bytes - 1));
    return utf8;
}

std::wstring Widen(UINT codePage, DWORD flags, const std::string& text) {
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
    return wide;
}

// The shell's folder arrives in UTF-8, environment values in the ANSI code page. Strict UTF-8 is tried
// first: text in the ANSI code page is almost never valid UTF-8, so both spellings reach the same file.
std::wstring WidePath(const std::string& path) {
    const std::wstring utf8 = Widen(CP_UTF8, MB_ERR_INVALID_CHARS, path);
    return utf8.empty() ? Widen(CP_ACP, 0, path) : utf8;
}

// The shell is loaded only for this one question, so the plug-in imports nothing beyond the system
// core and a host without the shell still loads it.
std::string AskShellForDocumentsFolder() {
    HMODULE shell = LoadLibraryA("shell32.dll");
    if (!shell)
        return {};
    std::string folder;
    auto getFolderPath =
        reinterpret_cast<GetFolderPathW>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    wchar_t path[MAX_PATH] = {};
    if (getFolderPath && getFolderPath(nullptr, kDocumentsFolderId, nullptr, 0, path) == S_OK)
        folder = Utf8FromWide(path);
    FreeLibrary(shell);
    return folder;
}

} // namespace

void* CurrentGLContext() {
    return wglGetCurrentContext();
}

uint64_t MonotonicNanoseconds() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    // Whole seconds and the remainder apart: ticks * 1e9 would overflow after a few weeks of uptime.
    return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
}

void DebuggerOutput(const std::string& line) {
    OutputDebugStringA((line + "\n").c_str());
}

std::string DocumentsFolder() {
    // Asked once per process, whatever the answer: a failing shell is not asked again.
    static const std::string folder = AskShellForDocumentsFolder();
    return folder;
}

bool EnvironmentVariableSet(const char* name) {
    // The process environment itself, not a C runtime's copy of it: the host may use another runtime.
    return GetEnvironmentVariableA(name, nullptr, 0) > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0)
        return EnvironmentVariableSet(name) ? std::optional<std::string>("") : std::nullopt;
    std::string value(size, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), size);
    value.resize(length < size ? length : 0);
    return value;
}

bool FileExists(const std::string& path) {
    struct _stat64 status;
    return _wstat64(WidePath(path).c_str(), &status) == 0;
}

std::FILE* OpenForAppend(const std::string& path) {
    return _wfopen(WidePath(path).c_str(), L"ab");
}

} // namespace kf::platform
