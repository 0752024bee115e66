// The Render button's render: filaro-render run as a program of its own, one at a time, so that the
// preview stays usable and the render is exactly the command the page shows. Its progress comes from its
// progress lines; stopping it is Ctrl-C's interruption, which removes its partial video.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace filaro {

class RenderRunner {
public:
    enum class State { Idle, Running, Done, Failed };
    struct Status {
        State state = State::Idle;
        int64_t done = 0, total = -1; // frames; total -1 while unknown
        std::string output;           // the video it writes
        std::string message;          // the last thing the renderer said
    };

    ~RenderRunner() { stop(); }

    // Starts `program` with `args` and --progress-lines; false while a render runs or when it cannot
    // start (the status then says why).
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& output);
    Status status() const;
    // Interrupts a running render as Ctrl-C does and waits for its end.
    void stop();
    // The videos of the renders that finished, in order.
    std::vector<std::string> finished() const;
    // Every video name handed to a render, finished or not.
    std::vector<std::string> named() const;

private:
    void watch(int fromChild);
    void read(const std::string& line);

    mutable std::mutex mutex_;
    pid_t child_ = -1;
    std::thread watcher_;
    Status status_;
    std::vector<std::string> finished_, named_;
};

} // namespace filaro
