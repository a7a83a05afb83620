#include "platform/core/LoopWake.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Platform {
namespace {
std::mutex wakeMutex;
std::condition_variable wakeCondition;
bool signalled { false };
std::atomic<LoopWake::Notifier> notifier { nullptr };
}

void LoopWake::Signal()
{
    {
        std::lock_guard lock(wakeMutex);
        signalled = true;
    }
    wakeCondition.notify_all();
    if (Notifier notify = notifier.load(std::memory_order_acquire))
        notify();
}

void LoopWake::SetNotifier(Notifier notify) { notifier.store(notify, std::memory_order_release); }

bool LoopWake::WaitFor(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(wakeMutex);
    bool woken = wakeCondition.wait_for(lock, timeout, [] { return signalled; });
    signalled = false;
    return woken;
}

bool LoopWake::Take()
{
    std::lock_guard lock(wakeMutex);
    bool was = signalled;
    signalled = false;
    return was;
}

}
