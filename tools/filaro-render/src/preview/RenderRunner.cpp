/*
 * Runs one render at a time as a child process and follows it from a thread. start() spawns the
 * child with its output on a pipe and hands the reading end to watch(), which passes each line to
 * read(), waits for the child's end and sets the final state. Callers get copies of the status and
 * the lists, made under the mutex they are written under.
 */
#include "preview/RenderRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace filaro {
namespace {

// A child of its own process group, so that a Ctrl-C on the preview's terminal reaches it only through
// stop(), once; signals neither blocked nor caught; its output into the pipe, no input.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int output,
            std::string& error) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // Copies made by dup2 stay open in the new program, while the pipe's own ends, opened with
    // O_CLOEXEC, close there.
    posix_spawn_file_actions_adddup2(&files, output, 1);
    posix_spawn_file_actions_adddup2(&files, output, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals carry over into a new program, so without this the SIGINT from
    // stop() might have no effect on the render.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    // Each attribute set above counts only if its flag is given here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, program.c_str(), &files, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns the error number instead of setting errno.
    if (e != 0) {
        error = "cannot start '" + program + "': " + std::strerror(e);
        return -1;
    }
    return pid;
}

std::string exitText(int status) {
    if (WIFEXITED(status))
        return "the render ended with exit code " + std::to_string(WEXITSTATUS(status));
    return "the render was ended by signal " + std::to_string(WTERMSIG(status));
}

} // namespace

bool RenderRunner::start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& output) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (status_.state == State::Running)
        return false;
    // A thread that has ended is still joinable, and assigning over it would end the program. The
    // join is short: the state leaves Running in the last locked step of watch().
    if (watcher_.joinable())
        watcher_.join();
    // Failed from the outset, so that both early returns below leave the right state and only have
    // to add the message.
    status_ = Status{State::Failed, 0, -1, output, ""};
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        status_.message = std::string("cannot start the render: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> withProgress = args;
    withProgress.push_back("--progress-lines");
    // The write end is closed here right after the spawn; while the preview held it open, watch()
    // would never see the end of the output.
    child_ = spawn(program, withProgress, pipeEnds[1], status_.message);
    ::close(pipeEnds[1]);
    if (child_ < 0) {
        ::close(pipeEnds[0]);
        return false;
    }
    status_.state = State::Running;
    // Kept even if the render fails later, so that its name is not offered again.
    named_.push_back(output);
    watcher_ = std::thread([this, from = pipeEnds[0]] { watch(from); });
    return true;
}

void RenderRunner::read(const std::string& line) {
    long long done = 0, total = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    // "filaro-render: progress 30 of 120 frames" sets 30 and 120. Any other line that is not empty
    // replaces the message, so the last one printed stays.
    if (std::sscanf(line.c_str(), "filaro-render: progress %lld of %lld frames", &done, &total) == 2) {
        status_.done = done;
        status_.total = total;
    } else if (!line.empty()) {
        status_.message = line;
    }
}

// Until the render closes its output, then its end.
void RenderRunner::watch(int fromChild) {
    std::string line;
    char buffer[4096];
    ssize_t n;
    // An interrupted read gives -1, which skips the inner loop and tries again. A line split over
    // two reads is put together in `line`: "ab" and then "c\n" give "abc".
    while ((n = ::read(fromChild, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            read(line);
            line.clear();
        }
    ::close(fromChild);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    child_ = -1;
    const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // State and list change under one lock, since PreviewServer takes Done to mean that the list
    // has an entry. The exit text is used only when the render printed no message of its own.
    status_.state = done ? State::Done : State::Failed;
    if (done)
        finished_.push_back(status_.output);
    else if (status_.message.empty())
        status_.message = exitText(status);
}

RenderRunner::Status RenderRunner::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void RenderRunner::stop() {
    {
        // The lock is released before the join: watch() needs it to finish, and holding it here
        // would leave both waiting forever.
        std::lock_guard<std::mutex> lock(mutex_);
        if (child_ > 0)
            ::kill(child_, SIGINT);
    }
    if (watcher_.joinable())
        watcher_.join();
}

std::vector<std::string> RenderRunner::finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

std::vector<std::string> RenderRunner::named() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return named_;
}

} // namespace filaro
