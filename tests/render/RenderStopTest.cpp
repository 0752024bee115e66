// How a render ends when it cannot go on: an exception in one of its threads, an interruption by a signal,
// a second Ctrl-C, a Ctrl-C while the input stalls. Each ends promptly with a clear result and leaves no
// partial file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"

namespace {

using namespace rendertest;

// Starts a program with its output thrown away; the environment gets `env` added.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
        _exit(126);
#if defined(__SANITIZE_ADDRESS__)
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // as rendererCommand() does
#endif
    for (const std::string& assignment : env)
        putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Waits up to `seconds` for the process to end; false (the process killed) when it did not.
bool ended(pid_t pid, double seconds, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

class RenderStop : public Render {
protected:
    // The render has opened its video: the partial file is there.
    bool waitForPartialFile() {
        for (int i = 0; i < 600; ++i) {
            for (const auto& name : listDir(dir))
                if (name.find(".partial") != std::string::npos)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

// An exception escaping the decoding or the encoding thread (thrown by the tests' build of the renderer)
// fails the render with its message: exit code 1, no video, no partial file, and the stills already
// written complete.
TEST_F(RenderStop, ExceptionInAThreadFailsTheRenderWithItsMessage) {
    for (const std::string where : {"decoder:5", "encoder:3"}) {
        Result r = runWith("FILARO_RENDER_THROW=" + where, FILARO_RENDER_TEST_HOOKS_EXE,
                           {"-o", dir + "/x.mp4", "--size", "64x36", "--frames", "20", "--stills",
                            dir + "/st", "--still-every", "2"},
                           KF_PASSTHROUGH_PLUGIN);
        EXPECT_EQ(r.code, 1) << where << ": " << r.err;
        const std::string stage = where.substr(0, where.find(':')), frame = where.substr(where.find(':') + 1);
        EXPECT_NE(r.err.find("filaro-render: thrown for a test in the " + stage + " at frame " + frame),
                  std::string::npos)
            << r.err;
        expectOnly({"st"});
        for (const std::string& still : listDir(dir + "/st")) {
            EXPECT_EQ(still.rfind("frame_", 0), 0u) << still;
            EXPECT_EQ(readPngTopDown(dir + "/st/" + still).width, 64u) << still;
        }
        ASSERT_EQ(std::system(("rm -rf " + quote(dir + "/st")).c_str()), 0);
    }
}

// The first Ctrl-C (or SIGTERM) asks the render to stop after the frame it is drawing, here a slow one;
// the second ends it at once, as the signal's default does, but removes the partial video first.
TEST_F(RenderStop, SecondInterruptEndsAtOnceWithoutThePartialFile) {
    for (const int sig : {SIGINT, SIGTERM}) {
        const pid_t pid = spawn({FILARO_RENDER_EXE, "--plugin", KF_PASSTHROUGH_PLUGIN, "-o", dir + "/x.mp4",
                                 "--size", "64x36", "--frames", "1000"},
                                {"KF_FAKE_SLOW=4000"});
        ASSERT_TRUE(waitForPartialFile()) << "no partial file appeared";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, sig);
        int status = 0;
        ASSERT_TRUE(ended(pid, 2.0, status)) << "signal " << sig << ": still running";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ": " << status;
        expectOnly({});
    }
}

// One Ctrl-C, SIGTERM or SIGHUP (the terminal closed) stops the render after the frame it is drawing, with
// the shell's code for that signal, and removes the partial video.
TEST_F(RenderStop, InterruptionEndsWithTheSignalsCodeAndNoPartialFile) {
    const struct {
        int sig;
        int code;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        const pid_t pid = spawn({FILARO_RENDER_EXE, "--plugin", KF_PASSTHROUGH_PLUGIN, "-o", dir + "/x.mp4",
                                 "--size", "64x36", "--frames", "1000"},
                                {"KF_FAKE_SLOW=200"});
        ASSERT_TRUE(waitForPartialFile()) << "no partial file appeared";
        kill(pid, c.sig);
        int status = 0;
        ASSERT_TRUE(ended(pid, 10.0, status)) << "signal " << c.sig << ": still running";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code)
            << "signal " << c.sig << ": " << status;
        expectOnly({});
    }
}

// An input that stops sending data in the middle (a pipe whose writer stalls) leaves the decoder waiting
// on it; the first Ctrl-C still ends the render: exit code 130, no partial file.
TEST_F(RenderStop, InterruptEndsADecoderWaitingOnAStalledInput) {
    const std::string clip = dir + "/clip.nut", pipe = dir + "/pipe.nut";
    ASSERT_EQ(std::system((quote(KF_FFMPEG) +
                           " -v error -f lavfi -i testsrc2=size=64x36:rate=25:duration=20 "
                           "-c:v mpeg4 -q:v 2 " +
                           quote(clip))
                              .c_str()),
              0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct stat st {};
    ASSERT_EQ(stat(clip.c_str(), &st), 0);
    // Half the clip, then the writer keeps the pipe open without writing.
    const pid_t writer = spawn({"/bin/sh", "-c", "exec >\"$0\"; head -c \"$1\" \"$2\"; exec sleep 120", pipe,
                                std::to_string(st.st_size / 2), clip});
    const pid_t render = spawn({FILARO_RENDER_EXE, "--plugin", KF_PASSTHROUGH_PLUGIN, "-i", pipe,
                                "--no-audio", "-o", dir + "/x.mp4"});
    EXPECT_TRUE(waitForPartialFile()) << "no partial file appeared";
    std::this_thread::sleep_for(std::chrono::seconds(1)); // all the data read: the decoder waits
    kill(render, SIGINT);
    int status = 0;
    EXPECT_TRUE(ended(render, 10.0, status)) << "the render went on waiting for its input";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
    expectOnly({"clip.nut", "pipe.nut"});
}

} // namespace
