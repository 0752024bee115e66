/*
 * Runs a shell command as a child process and keeps the read end of a pipe joined to its standard
 * output. readLine collects bytes in pending_ and hands them out line by line. wait is where the
 * child is reaped and code_ set; stop and, through it, the destructor rely on that.
 */
#include "ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace kftest {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

// The zeroed address asks for port 0, for which the system picks a free one; getsockname reads the
// pick back. The socket is closed again, so the port is not reserved. Gives -1 when binding fails.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

Process::Process(const std::string& command, const std::string& errFile) {
    int ends[2];
    // Both ends close by themselves when the child starts its program. The copy that dup2 makes as
    // descriptor 1 does not carry the flag and stays open.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, ends[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", &files, nullptr, const_cast<char**>(argv), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(ends[1]);
    // The write end is closed in this process first: while it stayed open here, read would never
    // report the end of the child's output.
    out_ = ends[0];
}

Process::~Process() {
    // A child already reaped gets no signal, as its process id may belong to another program by
    // now.
    if (pid_ > 0 && code_ < 0)
        stop(SIGKILL);
    if (out_ >= 0)
        ::close(out_);
}

// The time limit covers the whole call, not each poll. A line cut short by it stays in pending_
// and is completed by a later call.
std::string Process::readLine(double seconds) {
    const auto start = Clock::now();
    for (;;) {
        const size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return line;
        }
        const double left = seconds - secondsSince(start);
        pollfd p{out_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left * 1000)) <= 0)
            return "";
        char buffer[1024];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return "";
        pending_.append(buffer, size_t(n));
    }
}

int Process::wait(double seconds) {
    const auto start = Clock::now();
    while (code_ < 0 && pid_ > 0) {
        int status = 0;
        // A child can be reaped only once, so the result is kept in code_ for later calls. Death
        // by SIGKILL (9) gives 128 + 9 = 137.
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (secondsSince(start) > seconds)
            return -1;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code_;
}

int Process::stop(int signal) {
    if (code_ < 0 && pid_ > 0)
        ::kill(pid_, signal);
    const int code = wait(60);
    if (code < 0) {
        ::kill(pid_, SIGKILL);
        return wait(10);
    }
    return code;
}

} // namespace kftest
