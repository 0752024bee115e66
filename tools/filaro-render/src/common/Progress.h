// A progress bar on standard error (frames done, frames per second, time left); silent when standard
// error is not a terminal, unless it is asked for as lines ("filaro-render: progress 12 of 300 frames")
// that a program running the renderer reads.
#pragma once

#include <chrono>
#include <cstdint>

namespace filaro {

class Progress {
public:
    enum class Style { None, Bar, Lines };
    Progress(int64_t total, Style style);
    void update(int64_t done);
    void finish(); // clears the bar line
    double elapsedSeconds() const;
    double framesPerSecond(int64_t done) const;

private:
    using Clock = std::chrono::steady_clock;
    void drawBar(int64_t done);

    int64_t total_;
    Style style_;
    bool drawn_ = false;
    Clock::time_point start_, last_;
};

bool stderrIsTerminal();

} // namespace filaro
