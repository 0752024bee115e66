// With FX_PASS_TIMES set when the library loads, every 30th frame prints the mean GPU time per group.
#include "DiagnosticsFixture.h"

#include <kfhost/GLCensus.h>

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

// Each case's instances live on the fixture's context, whose objects are counted at its end.
using PassTimingTest = kftest::GLTest;

const std::regex kLine("passes ms: stab [0-9.]+ fields [0-9.]+ hist [0-9.]+ pre [0-9.]+ state [0-9.]+ "
                       "main [0-9.]+ blit [0-9.]+ debris [0-9.]+\n");

TEST_F(PassTimingTest, EveryThirtiethRenderedFramePrintsTheGroupAverages) {
    setenv("FX_PASS_TIMES", "", 1); // empty counts as set
    CapturedStderr captured;
    FilaroRun run(context);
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
TEST_F(PassTimingTest, TimesFramesOnEveryContextWithoutErrorsOrLeftQueries) {
    setenv("FX_PASS_TIMES", "1", 1);
    kfhost::GLContext otherContext;
    ASSERT_TRUE(otherContext.ok()) << otherContext.error();
    const kfhost::GLObjectCensus otherBefore = kfhost::takeGLObjectCensus();
    CapturedStderr captured;
    {
        FilaroRun first(context), second(otherContext);
        ASSERT_TRUE(first.ok() && second.ok());
        for (int frame = 0; frame < 15; ++frame)
            for (FilaroRun* run : {&first, &second}) {
                ASSERT_TRUE(run->Frame());
                EXPECT_EQ(kfhost::drainGLErrors(), 0u) << "frame " << frame;
            }
    }
    const std::string text = captured.Text();
    captured.Restore();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, kLine)) << text;
    EXPECT_EQ(match.position(0) + match.length(0), static_cast<long>(text.size())) << text;
    ASSERT_TRUE(otherContext.makeCurrent());
    const kfhost::GLObjectCensus otherAfter = kfhost::takeGLObjectCensus();
    EXPECT_EQ(otherAfter, otherBefore) << otherAfter.describe() << "\nbefore: " << otherBefore.describe();
}

TEST_F(PassTimingTest, SilentWithoutTheSwitch) {
    unsetenv("FX_PASS_TIMES");
    CapturedStderr captured;
    FilaroRun run(context);
    ASSERT_TRUE(run.ok());
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE(run.Frame());
    EXPECT_EQ(captured.Text().find("passes ms:"), std::string::npos);
}

} // namespace
