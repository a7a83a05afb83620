/*
 * Keeps one flag under a mutex: Signal raises it, and WaitFor and Take lower it, so several
 * signals before a wait count as one wake. A notifier, when set, also runs on every Signal, in the
 * signalling thread.
 */
#include "platform/core/LoopWake.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Platform {
namespace {
struct WakeState {
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled { false };
    std::atomic<LoopWake::Notifier> notifier { nullptr };
};

// Never destroyed: a backend thread may still end a task while the process exits.
WakeState& State()
{
    static auto* state = new WakeState;
    return *state;
}
}

void LoopWake::Signal()
{
    WakeState& state = State();
    {
        std::lock_guard lock(state.mutex);
        state.signalled = true;
    }
    state.condition.notify_all();
    // Called with the mutex released, so a slow notifier does not block a loop in WaitFor or Take.
    if (Notifier notify = state.notifier.load(std::memory_order_acquire))
        notify();
}

void LoopWake::SetNotifier(Notifier notify) { State().notifier.store(notify, std::memory_order_release); }

bool LoopWake::WaitFor(std::chrono::nanoseconds timeout)
{
    WakeState& state = State();
    std::unique_lock lock(state.mutex);
    // The predicate ignores spurious wake-ups and sees a flag raised before the wait.
    bool woken = state.condition.wait_for(lock, timeout, [&state] { return state.signalled; });
    state.signalled = false;
    return woken;
}

bool LoopWake::Take()
{
    WakeState& state = State();
    std::lock_guard lock(state.mutex);
    bool was = state.signalled;
    state.signalled = false;
    return was;
}

}
