#include "common/Interruption.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <iterator>

namespace filaro {
namespace {

// Everything the signal handler touches is a lock-free atomic or written before one says it is ready.
std::atomic<int> gInterruptions{0};
std::atomic<int> gFirstSignal{0};

// Sent to the threads waiting on input: its handler does nothing, and being installed without SA_RESTART
// it makes a waiting read return.
constexpr int kWakeSignal = SIGUSR1;
std::atomic<pthread_t> gWakeThreads[4];

enum SlotState : int { kFree, kFilling, kHeld, kRemoving };
struct PartialSlot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
PartialSlot gPartials[8];

void wakeWaitingThreads() {
    for (auto& thread : gWakeThreads)
        if (const pthread_t id = thread.load())
            pthread_kill(id, kWakeSignal);
}

void removePartialFiles() {
    for (PartialSlot& slot : gPartials) {
        int held = kHeld;
        if (slot.state.compare_exchange_strong(held, kRemoving))
            ::unlink(slot.path);
    }
}

extern "C" void onInterrupt(int sig) {
    if (gInterruptions.fetch_add(1) == 0) {
        gFirstSignal.store(sig);
        wakeWaitingThreads();
        return;
    }
    // The second ends the process at once, as the default action does, but leaves no partial file.
    removePartialFiles();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void onWake(int) {}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

} // namespace

void catchInterruptions() {
    install(SIGINT, onInterrupt, SA_RESTART);
    install(SIGTERM, onInterrupt, SA_RESTART);
    // A closed terminal: the render stops as for Ctrl-C instead of dying with its partial file.
    install(SIGHUP, onInterrupt, SA_RESTART);
    install(kWakeSignal, onWake, 0);
}

bool interrupted() {
    return gInterruptions.load() != 0;
}

int interruptionExitCode() {
    return 128 + gFirstSignal.load();
}

WakeOnInterruption::WakeOnInterruption() : slot_(-1) {
    for (int i = 0; i < int(std::size(gWakeThreads)) && slot_ < 0; ++i) {
        pthread_t none{};
        if (gWakeThreads[i].compare_exchange_strong(none, pthread_self()))
            slot_ = i;
    }
}

WakeOnInterruption::~WakeOnInterruption() {
    if (slot_ >= 0)
        gWakeThreads[slot_].store(pthread_t{});
}

PartialFile::PartialFile(const std::string& path) : slot_(-1) {
    if (path.empty() || path.size() >= PATH_MAX)
        return;
    for (int i = 0; i < int(std::size(gPartials)) && slot_ < 0; ++i) {
        int free = kFree;
        if (gPartials[i].state.compare_exchange_strong(free, kFilling))
            slot_ = i;
    }
    if (slot_ < 0)
        return;
    std::memcpy(gPartials[slot_].path, path.c_str(), path.size() + 1);
    gPartials[slot_].state.store(kHeld);
}

PartialFile::~PartialFile() {
    if (slot_ < 0)
        return;
    // Fails only while a second interruption removes the file, and the process is ending then.
    int held = kHeld;
    gPartials[slot_].state.compare_exchange_strong(held, kFree);
}

} // namespace filaro
