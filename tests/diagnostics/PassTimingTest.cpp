// With FX_PASS_TIMES set when the library loads, every 30th frame prints the mean GPU time per group.
#include "DiagnosticsFixture.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace {

// Sends this process's standard error to a file while alive.
class CapturedStderr {
public:
    // One file per process: the cases run side by side.
    CapturedStderr() : path_(testing::TempDir() + "stderr-" + std::to_string(getpid()) + ".txt") {
        std::fflush(stderr);
        saved_ = dup(2);
        FILE* file = std::fopen(path_.c_str(), "w");
        dup2(fileno(file), 2);
        std::fclose(file);
    }
    ~CapturedStderr() { Restore(); }

    std::string Text() {
        std::fflush(stderr);
        return ReadFile(path_);
    }

    void Restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }

private:
    std::string path_;
    int saved_ = -1;
};

const std::regex kLine("passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ "
                       "main [0-9.]+ blit [0-9.]+ debris [0-9.]+\n");

TEST(PassTimingTest, EveryThirtiethRenderedFramePrintsTheGroupAverages) {
    setenv("FX_PASS_TIMES", "", 1); // empty counts as set
    CapturedStderr captured;
    FilaroRun run;
    ASSERT_TRUE(run.ok());
    for (int frame = 0; frame < 29; ++frame)
        ASSERT_TRUE(run.Frame());
    EXPECT_FALSE(run.FailedFrame()); // fails before its passes: neither timed nor counted
    EXPECT_EQ(captured.Text().find("passes ms:"), std::string::npos);
    ASSERT_TRUE(run.Frame());
    const std::string text = captured.Text();
    captured.Restore();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, kLine)) << text;
    EXPECT_EQ(match.position(0) + match.length(0), static_cast<long>(text.size()))
        << "one line only: " << text;
}

// Query objects belong to their context: a host that draws on two gets no GL error from either, and
// each context has every query back once its instance is released.
TEST(PassTimingTest, TimesFramesOnEveryContextWithoutErrorsOrLeftQueries) {
    setenv("FX_PASS_TIMES", "1", 1);
    CapturedStderr captured;
    FilaroRun first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    for (int frame = 0; frame < 15; ++frame)
        for (FilaroRun* run : {&first, &second}) {
            ASSERT_TRUE(run->Frame());
            EXPECT_EQ(kfhost::drainGLErrors(), 0u) << "frame " << frame;
        }
    const std::string text = captured.Text();
    captured.Restore();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, kLine)) << text;
    EXPECT_EQ(match.position(0) + match.length(0), static_cast<long>(text.size())) << text;
    for (FilaroRun* run : {&first, &second}) {
        const kfhost::GLObjectCensus left = run->ReleaseAndCount();
        EXPECT_EQ(left, run->CensusBefore())
            << left.describe() << "\nbefore: " << run->CensusBefore().describe();
    }
}

TEST(PassTimingTest, SilentWithoutTheSwitch) {
    unsetenv("FX_PASS_TIMES");
    CapturedStderr captured;
    FilaroRun run;
    ASSERT_TRUE(run.ok());
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE(run.Frame());
    EXPECT_EQ(captured.Text().find("passes ms:"), std::string::npos);
}

} // namespace
