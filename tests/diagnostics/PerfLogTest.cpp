// The performance log: where it looks for its switch and writes, and the lines it appends.
#include "DiagnosticsFixture.h"

#include "diagnostics/PerfLog.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A documents folder of the test's own, and no other candidate.
fs::path PrivateDocuments() {
    // The process id keeps cases that run side by side out of each other's folder.
    const fs::path documents = fs::path(testing::TempDir()) / ("docs-" + std::to_string(getpid()));
    // The log is appended to and kLine must match the whole file, so a log left behind by an
    // earlier process with the same id would fail the case.
    fs::remove_all(documents);
    fs::create_directories(documents / "KervFX");
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    // FX_PERF goes too, so that a switch set in the caller's shell cannot turn the log on.
    for (const char* other : {"OneDrive", "USERPROFILE", "PUBLIC", "FX_PERF"})
        unsetenv(other);
    return documents;
}

// Renders for a little over one 5-second log window.
void RenderOneWindow(FilaroRun& run) {
    // 600 ms past the 5-second window let its line be written, while a second line, due only after
    // 10 seconds, stays out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5600);
    while (std::chrono::steady_clock::now() < end)
        ASSERT_TRUE(run.Frame());
}

using PerfLogTest = kftest::GLTest;

// Describes one whole line with its newline; regex_match accepts nothing before or after it, so a
// second line fails too.
const std::regex kLine("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  Kerv Filaro       "
                       "   64x36    scale 100%  +[0-9.]+ fps  gpu +-?[0-9.]+ ms \\(max +[0-9.]+\\)  "
                       "cpu +[0-9.]+ ms \\(max +[0-9.]+\\)\n");

TEST(PerfLogFolders, CandidatesInOrder) {
    setenv("XDG_DOCUMENTS_DIR", "/docs", 1);
    setenv("OneDrive", "/one", 1);
    setenv("USERPROFILE", "/user", 1);
    setenv("PUBLIC", "/public", 1);
    const std::vector<std::string> expected = {"/docs/KervFX/", "/one/Documents/KervFX/",
                                               "/user/Documents/KervFX/", "/public/Documents/KervFX/"};
    EXPECT_EQ(kf::diagnostics::PerfCandidateFolders(), expected);
}

TEST_F(PerfLogTest, MarkerFileSwitchesTheLogOnBesideIt) {
    const fs::path documents = PrivateDocuments();
    // PrivateDocuments has unset FX_PERF, so this file is the only switch.
    std::ofstream(documents / "KervFX" / "perf_on").put('\n');
    FilaroRun run(context);
    ASSERT_TRUE(run.ok());
    RenderOneWindow(run);
    const std::string log = ReadFile((documents / "KervFX" / "perf.log").string());
    EXPECT_TRUE(std::regex_match(log, kLine)) << log;
}

TEST_F(PerfLogTest, EnvironmentSwitchWritesToTheFirstCandidate) {
    const fs::path documents = PrivateDocuments();
    setenv("FX_PERF", "0", 1); // any value, even 0, switches it on
    FilaroRun run(context);
    ASSERT_TRUE(run.ok());
    RenderOneWindow(run);
    EXPECT_TRUE(std::regex_match(ReadFile((documents / "KervFX" / "perf.log").string()), kLine));
}

TEST_F(PerfLogTest, NothingIsWrittenWithoutASwitch) {
    const fs::path documents = PrivateDocuments();
    FilaroRun run(context);
    ASSERT_TRUE(run.ok());
    // A full window has to pass, or a missing log would prove nothing.
    RenderOneWindow(run);
    EXPECT_FALSE(fs::exists(documents / "KervFX" / "perf.log"));
}

} // namespace
