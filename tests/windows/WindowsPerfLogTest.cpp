// The performance log under Wine: a perf_on marker in Documents\KervFX turns it on, lines land beside it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "../diagnostics/DiagnosticsFixture.h"

#include "platform/Platform.h"

#include <chrono>
#include <cstdio>
#include <regex>

namespace {

TEST(WindowsPerfLog, MarkerInTheDocumentsFolderWritesLinesBesideIt) {
    const std::string folder = kf::platform::DocumentsFolder() + "\\KervFX\\";
    ASSERT_FALSE(kf::platform::DocumentsFolder().empty());
    CreateDirectoryA(folder.c_str(), nullptr);
    // OpenForAppend suggests lines pile up, and the match below takes the whole file, so lines
    // left by an earlier run would fail it.
    std::remove((folder + "perf.log").c_str());
    std::FILE* marker = kf::platform::OpenForAppend(folder + "perf_on");
    ASSERT_NE(marker, nullptr);
    // Nothing is written to the marker: its presence is the switch, and it must exist before the
    // run starts.
    std::fclose(marker);

    kfhost::GLContext context;
    ASSERT_TRUE(context.ok()) << context.error();
    FilaroRun run(context);
    ASSERT_TRUE(run.ok());
    // Long enough for one log line and too short for a second, because the pattern accepts exactly
    // one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5600);
    while (std::chrono::steady_clock::now() < end)
        ASSERT_TRUE(run.Frame());

    const std::string log = ReadFile(folder + "perf.log");
    std::remove((folder + "perf_on").c_str());
    EXPECT_TRUE(std::regex_match(log, std::regex("[0-9-]+ [0-9:]+  Kerv Filaro      .*fps  gpu .*cpu .*\n")))
        << log;
}

} // namespace
