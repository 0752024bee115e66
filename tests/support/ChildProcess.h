// A program run in the background by a test or a benchmark: its standard output read line by line, its end
// waited for, a signal sent to it; and a free port on 127.0.0.1 to give it.
#pragma once

#include <sys/types.h>

#include <string>

namespace kftest {

// A port no one listens on now (the system's pick).
int freePort();

// A program in the background, its standard output readable line by line, stopped with a signal.
class Process {
public:
    // Runs `command` with /bin/sh (which should end in `exec` of the program, so that signals reach it);
    // standard error goes to `errFile`.
    Process(const std::string& command, const std::string& errFile);
    ~Process();
    // The next line of its standard output within `seconds`; "" when it ended or took longer.
    std::string readLine(double seconds);
    // Sends `signal` and waits for the end: the exit code, 128 + signal when it was killed by one.
    int stop(int signal);
    // Waits for its end within `seconds`: the exit code, -1 when it still runs.
    int wait(double seconds);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    int code_ = -1;
};

} // namespace kftest
