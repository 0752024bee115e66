/*
 * Reports a render's progress on standard error, as a bar redrawn in place or as one line per
 * report. update() drops calls that come too soon after the last report, and drawBar() works out
 * the speed and the time left from the average since construction. finish() erases the bar, so
 * that later text starts on an empty line.
 */
#include "common/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace filaro {

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

// last_ lies a second in the past so that the first update() passes the 100 ms check. It is
// computed from start_, which must stay declared before it.
Progress::Progress(int64_t total, Style style)
    : total_(total), style_(style), start_(Clock::now()), last_(start_ - std::chrono::seconds(1)) {}

double Progress::elapsedSeconds() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

double Progress::framesPerSecond(int64_t done) const {
    const double e = elapsedSeconds();
    return e > 0 ? double(done) / e : 0.0;
}

static std::string clock(double s) {
    if (s < 0)
        s = 0;
    // Rounds to whole seconds: 75.6 becomes 76 and is shown as 1:16.
    const long t = long(s + 0.5);
    char buf[32];
    if (t >= 3600)
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, (t / 60) % 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
    return buf;
}

void Progress::update(int64_t done) {
    if (style_ == Style::None)
        return;
    const auto now = Clock::now();
    // The final count is reported however soon it follows the one before, so the output does not
    // stop short of the total.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    if (style_ == Style::Lines)
        std::fprintf(stderr, "filaro-render: progress %lld of %lld frames\n", (long long)done,
                     (long long)total_);
    else
        drawBar(done);
}

void Progress::drawBar(int64_t done) {
    const double fps = framesPerSecond(done);
    char line[160];
    if (total_ > 0) {
        const int width = 28;
        // With 75 of 300 frames done, 7 of the 28 places are filled. A count past the total would
        // give more than 28, which resize() cuts off.
        const int filled = int(double(done) / double(total_) * width + 0.5);
        std::string bar(size_t(filled), '#');
        bar.resize(width, '.');
        const double left = fps > 0 ? double(total_ - done) / fps : 0;
        std::snprintf(line, sizeof line, "\r[%s] %lld/%lld frames  %.1f fps  %s left ", bar.c_str(),
                      (long long)done, (long long)total_, fps, clock(left).c_str());
    } else {
        std::snprintf(line, sizeof line, "\r%lld frames  %.1f fps ", (long long)done, fps);
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (style_ != Style::Bar || !drawn_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace filaro
