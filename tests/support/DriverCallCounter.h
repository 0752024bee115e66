// Counts what the plug-in asks of the driver and of the heap while counting is on: blocking queries
// (glGet*, glIs*, glCheck*, glFinish, glReadPixels), object creation and program building, draws, and
// C++ heap allocations and releases made on the thread that started the count. Linux only: the GL 1.x entry points are defined by the test program
// itself (exported, so the plug-in binds to them) and forward to the driver's; later entry points are GLEW's
// function pointers, which the plug-in shares with the test and which are swapped for counting ones while a
// DriverCallCounter exists.
#pragma once

#include <chrono>
#include <string>

namespace kftest {

class DriverCallCounter {
public:
    // Make it after the plug-in has initialised GLEW (its first instantiation), which resets the pointers.
    DriverCallCounter();
    ~DriverCallCounter();
    DriverCallCounter(const DriverCallCounter&) = delete;
    DriverCallCounter& operator=(const DriverCallCounter&) = delete;

    // Stands in for a threaded driver, where a query waits for the driver's own thread: from now on each
    // object check (glIs*) made on the calling thread is held until another thread lets it go.
    static void HoldObjectChecksOnThisThread(bool hold);
    // Whether a held check is waiting, or comes within the timeout.
    static bool WaitForAHeldCheck(std::chrono::milliseconds timeout);
    // Lets the held check return, and waits until it has.
    static void LetTheHeldCheckGo();

    void Start(); // clears the counts
    void Stop();

    int Queries() const;
    int Creations() const;
    int Draws() const;
    int Links() const; // glLinkProgram: one a program built
    int Allocations() const;
    // Allocations less the blocks given back while counting (blocks made before Start count too).
    int NetAllocations() const;
    // The calls counted, one "name count" per function, for failure messages and notes.
    std::string Describe() const;
};

} // namespace kftest
