// The platform layer's Windows side, run under Wine in the build's own prefix.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/Platform.h"

#include <kfhost/GLContext.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A length of -1 makes the API count the terminating null as well: "ab" yields 3. The string is
// sized for it, filled, then shortened by one so that size() counts only the text.
std::wstring Wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

// Wine's own kernel32 export: the Unix file behind a Windows path.
std::string UnixPathOf(const std::string& windowsPath) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    // The detour through void* keeps compilers quiet about a cast between unlike function types.
    auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Only Wine exports this function. Elsewhere the result is empty, which fails the prefix check
    // in the caller's test.
    if (!unixFileName)
        return {};
    char* name = unixFileName(Wide(windowsPath).c_str());
    std::string path = name ? name : "";
    // Wine allocates the name on the process heap and leaves freeing to the caller, so it is
    // copied into path first.
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

TEST(WindowsPlatform, DocumentsFolderIsTheOneInsideTheWinePrefix) {
    const std::string documents = kf::platform::DocumentsFolder();
    ASSERT_FALSE(documents.empty());
    // The folder name is UTF-8, so it goes through the wide API; the ANSI one would misread
    // letters outside ASCII.
    const DWORD attributes = GetFileAttributesW(Wide(documents).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << documents;
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << documents;

    const char* prefix = std::getenv("WINEPREFIX");
    ASSERT_NE(prefix, nullptr) << "not running under the test wrapper";
    const std::string unixPath = UnixPathOf(documents);
    // rfind with position 0 tests only the start of the string. The added slash stops a prefix
    // /a/wine from accepting /a/wine2/Documents.
    EXPECT_EQ(unixPath.rfind(std::string(prefix) + "/", 0), 0u) << documents << " is " << unixPath;
    EXPECT_EQ(kf::platform::DocumentsFolder(), documents);
}

struct VariableCase {
    const char* value; // null: not defined
    bool set;
};

TEST(WindowsPlatform, AnyDefinedVariableCountsAsSetEvenEmpty) {
    const VariableCase cases[] = {{"1", true}, {"0", true}, {"", true}, {nullptr, false}};
    for (const VariableCase& c : cases) {
        // A null value deletes the variable. That row comes last, after three that define it, so
        // an answer remembered from an earlier call would fail here.
        ASSERT_TRUE(SetEnvironmentVariableA("KF_PLATFORM_TEST_SWITCH", c.value));
        EXPECT_EQ(kf::platform::EnvironmentVariableSet("KF_PLATFORM_TEST_SWITCH"), c.set)
            << (c.value ? '"' + std::string(c.value) + '"' : "undefined");
    }
}

struct PathSpelling {
    const char* encoding;
    const char* path;
};

// The same file name, "kf-platform-café.log" in the test's working folder, spelled two ways.
TEST(WindowsPlatform, UTF8AndANSIPathsReachTheSameFile) {
    // Byte E9 is é in code page 1252, but followed by a full stop it is not valid UTF-8. Under
    // another ANSI code page the second spelling would name a different file.
    ASSERT_EQ(GetACP(), 1252u) << "the ANSI spelling below is in code page 1252";
    const wchar_t* realName = L"kf-platform-caf\u00e9.log";
    // The file is opened for appending, so text left from an earlier run would lengthen what is
    // read back.
    _wremove(realName);
    const PathSpelling spellings[] = {{"UTF-8", "kf-platform-caf\xc3\xa9.log"},
                                      {"ANSI", "kf-platform-caf\xe9.log"}};
    for (const PathSpelling& spelling : spellings) {
        std::FILE* file = kf::platform::OpenForAppend(spelling.path);
        ASSERT_NE(file, nullptr) << spelling.encoding;
        std::fputs("line\n", file);
        std::fclose(file);
        EXPECT_TRUE(kf::platform::FileExists(spelling.path)) << spelling.encoding;
    }
    std::FILE* written = _wfopen(realName, L"rb");
    ASSERT_NE(written, nullptr) << "no file under the decoded name";
    char text[32] = {};
    // Ten bytes are expected. Text mode would have written a carriage return before each line
    // feed, making twelve, and the comparison would show it.
    const size_t length = std::fread(text, 1, sizeof text - 1, written);
    std::fclose(written);
    _wremove(realName);
    // Appended twice in binary mode: one file, line feeds kept as they were written.
    EXPECT_EQ(std::string(text, length), "line\nline\n");
    EXPECT_FALSE(kf::platform::FileExists("kf-platform-caf\xc3\xa9.log"));
}

TEST(WindowsPlatform, ContextKeyIsTheCurrentWGLContext) {
    kfhost::GLContext first;
    ASSERT_TRUE(first.ok()) << first.error();
    kfhost::GLContext second;
    ASSERT_TRUE(second.ok()) << second.error();
    // A new context is expected to become current on creation, so the key must already be the
    // second one; switching back and releasing then show that it is looked up afresh on each call.
    EXPECT_EQ(kf::platform::CurrentGLContext(), second.handle());
    ASSERT_TRUE(first.makeCurrent());
    EXPECT_EQ(kf::platform::CurrentGLContext(), first.handle());
    kfhost::GLContext::releaseCurrent();
    EXPECT_EQ(kf::platform::CurrentGLContext(), nullptr);
}

TEST(WindowsPlatform, ClockCountsNanoseconds) {
    const uint64_t before = kf::platform::MonotonicNanoseconds();
    Sleep(50);
    const uint64_t elapsed = kf::platform::MonotonicNanoseconds() - before;
    // Bounds far apart: this checks the unit, not the speed of anything.
    EXPECT_GE(elapsed, 40'000'000u);
    EXPECT_LT(elapsed, 10'000'000'000u);
}

} // namespace
