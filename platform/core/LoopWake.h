#pragma once
// Wakes a frame loop that sleeps while nothing on the screen changes. Whatever hands
// work to the main thread from another thread (a task ending, work posted to the
// main-thread queue) signals it, so the loop runs the frame that picks the work up
// at once instead of at the next touch.
//
// Signal may be called from any thread. A loop that waits through SDL's event queue
// installs a notifier (it pushes an event); a loop without a window waits here.
// A signal given while nobody waits is kept until the next wait, so a wake between
// the loop's last look and its wait is never lost.
#include <chrono>

namespace Platform {

class LoopWake {
public:
    using Notifier = void (*)();

    static void Signal();
    // Called on every Signal besides the wait below; null removes it.
    static void SetNotifier(Notifier notifier);

    // Sleeps until a signal or the time-out; returns whether it was signalled. A
    // signal given before the call ends the wait at once. Either way the signal is
    // taken.
    static bool WaitFor(std::chrono::nanoseconds timeout);
    // Takes a pending signal without waiting; returns whether there was one.
    static bool Take();
};

}
