/*
 * Collects work under a mutex and runs it in batches with the mutex released, so an item may call
 * Post without a deadlock.
 */
#include "platform/core/MainThreadQueue.h"

#include "platform/core/Log.h"
#include "platform/core/LoopWake.h"

namespace Platform {

MainThreadQueue& MainThreadQueue::Main()
{
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::Post(Work work)
{
    {
        std::lock_guard lock(_mutex);
        _pending.push_back(std::move(work));
    }
    // The frame loop may be asleep with nothing to draw; the work is what it waits for.
    LoopWake::Signal();
}

int MainThreadQueue::Drain()
{
    {
        std::lock_guard lock(_mutex);
        if (_pending.empty())
            return 0;
        // Leaves `_pending` empty for new posts. An item must not call Drain itself, as that could
        // swap the list being walked.
        _running.swap(_pending);
    }
    int count = 0;
    for (auto& work : _running) {
        try {
            // An empty function is skipped but still counted.
            if (work)
                work();
        } catch (const std::exception& error) {
            Log::Exception(error);
        } catch (...) {
            Log::Exception("Unknown exception in main-thread work");
        }
        ++count;
    }
    _running.clear();
    return count;
}

bool MainThreadQueue::Empty() const
{
    std::lock_guard lock(_mutex);
    return _pending.empty();
}

}
