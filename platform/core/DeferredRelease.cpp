/*
 * Passes shared pointers through a mutex-guarded queue to one detached thread, which drops them.
 */
#include "platform/core/DeferredRelease.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace Platform {
namespace {
struct Releaser {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::shared_ptr<const void>> queue;

    Releaser()
    {
        // The members are already constructed when this body runs, so the thread can use them at
        // once.
        std::thread thread([this] { Run(); });
        pthread_setname_np(thread.native_handle(), "release");
        thread.detach();
    }

    void Run()
    {
        std::vector<std::shared_ptr<const void>> releasing;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty(); });
                // Taking the whole queue keeps the lock brief; the destructors run in clear()
                // below, where a slow one cannot hold up Post.
                releasing.swap(queue);
            }
            releasing.clear();
        }
    }
};

// Never destroyed: its thread may still run while the process exits.
Releaser& Instance()
{
    static auto* releaser = new Releaser();
    return *releaser;
}
}

void DeferredRelease::Post(std::shared_ptr<const void> object)
{
    if (!object)
        return;
    auto& releaser = Instance();
    {
        std::lock_guard lock(releaser.mutex);
        releaser.queue.push_back(std::move(object));
    }
    releaser.wake.notify_one();
}

}
