#pragma once
// The task bridge: brings the end of a backend task back to the main thread.
//
// Each pending task is carried by a routine on the AsyncHelper instance that tests
// it once per frame. The first test runs inside RunAsyncTask, so a task that has
// already ended continues before RunAsyncTask returns. If the bridge's object is
// destroyed first, pending continuations never run.
#include "backend/Singleton.h"
#include "platform/core/Task.h"

#include <functional>

namespace ZELK {

class AsyncHelper final : public Singleton<AsyncHelper> {
    PLATFORM_COMPONENT(AsyncHelper)

public:
    static void RunAsyncTask(Platform::Task<> task, std::function<void(Platform::Task<>)> continueWith);

    template <class T>
    static void RunAsyncTask(Platform::Task<T> task, std::function<void(Platform::Task<T>)> continueWith)
    {
        if (auto* helper = Instance())
            helper->StartRoutine(Await<T>(std::move(task), std::move(continueWith)));
    }

private:
    template <class T>
    static Platform::Routine Await(Platform::Task<T> task, std::function<void(Platform::Task<T>)> continueWith)
    {
        while (!task.IsCompleted())
            co_await Platform::NextFrame {};
        if (continueWith)
            continueWith(task);
    }
};

}
