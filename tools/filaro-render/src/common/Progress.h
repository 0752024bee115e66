// A progress bar on standard error (frames done, frames per second, time left); silent when standard
// error is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace filaro {

class Progress {
public:
    Progress(int64_t total, bool enabled);
    void update(int64_t done);
    void finish(); // clears the bar line
    double elapsedSeconds() const;
    double framesPerSecond(int64_t done) const;

private:
    using Clock = std::chrono::steady_clock;
    int64_t total_;
    bool enabled_;
    bool drawn_ = false;
    Clock::time_point start_, last_;
};

bool stderrIsTerminal();

} // namespace filaro
