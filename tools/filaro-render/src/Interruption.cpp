#include "Interruption.h"

#include <atomic>
#include <csignal>

namespace filaro {
namespace {

std::atomic<int> gInterrupted{0};

extern "C" void onSignal(int sig) {
    gInterrupted.store(sig);
    // A second Ctrl-C ends the process at once.
    std::signal(sig, SIG_DFL);
}

} // namespace

void catchInterruptions() {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

bool interrupted() {
    return gInterrupted.load() != 0;
}

} // namespace filaro
