// Ctrl-C, SIGTERM and SIGHUP (the terminal closed) end a render between frames: the GL thread stops drawing,
// reads waiting on a slow input give up, and the render ends with the shell's code for the signal (130, 143,
// 129) after removing its partial video. A second one ends the process at once, but removes the partial
// files first.
#pragma once

#include <string>

namespace filaro {

void catchInterruptions();
bool interrupted();
// 128 + the number of the first signal that interrupted the render.
int interruptionExitCode();

// While it lives, an interruption also wakes the thread that made it from a read waiting on a slow input;
// the read then asks interrupted() (as its StopCheck) and gives up.
class WakeOnInterruption {
public:
    WakeOnInterruption();
    ~WakeOnInterruption();
    WakeOnInterruption(const WakeOnInterruption&) = delete;
    WakeOnInterruption& operator=(const WakeOnInterruption&) = delete;

private:
    int slot_;
};

// While it lives, a second interruption removes the file at `path` before it ends the process.
class PartialFile {
public:
    explicit PartialFile(const std::string& path);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

private:
    int slot_;
};

} // namespace filaro
