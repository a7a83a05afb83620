#pragma once
// How the database operations of the console end. The backend task goes to the task
// bridge, and on the main thread a faulted task calls onError while any other end
// calls onComplete (with the result for reads). Absent callbacks are skipped, and a
// read builds its result only when someone receives it.
//
// Only the handler's sources include this.
#include "backend/AsyncHelper.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/core/Log.h"
#include "platform/core/Task.h"

#include <functional>
#include <utility>

namespace ZELK {

class DatabaseContinuation {
public:
    using Callback = std::function<void()>;

    // errorLine, when given, is logged as an error before onError runs.
    static void Write(Platform::Task<> task, Callback onComplete, Callback onError, const char* errorLine = nullptr)
    {
        AsyncHelper::RunAsyncTask(std::move(task),
            [onComplete = std::move(onComplete), onError = std::move(onError), errorLine](Platform::Task<> ended) {
                if (Faulted(ended, onError, errorLine))
                    return;
                if (onComplete)
                    onComplete();
            });
    }

    // build turns the snapshot into the result; a cancelled read is built from a
    // snapshot of nothing.
    template <class Result, class Build>
    static void Read(Platform::Task<Platform::DataSnapshot> task, std::function<void(Result)> onComplete, Callback onError, Build build,
        const char* errorLine = nullptr)
    {
        AsyncHelper::RunAsyncTask<Platform::DataSnapshot>(std::move(task),
            [onComplete = std::move(onComplete), onError = std::move(onError), build = std::move(build), errorLine](
                Platform::Task<Platform::DataSnapshot> ended) {
                if (Faulted(ended, onError, errorLine))
                    return;
                if (!onComplete)
                    return;
                if (ended.IsCompletedSuccessfully())
                    onComplete(build(ended.Result()));
                else
                    onComplete(build(Platform::DataSnapshot {}));
            });
    }

private:
    // Logs errorLine and calls onError when the task faulted.
    template <class T>
    static bool Faulted(const Platform::Task<T>& ended, const Callback& onError, const char* errorLine)
    {
        if (!ended.IsFaulted())
            return false;
        if (errorLine)
            Platform::Log::Error(errorLine);
        if (onError)
            onError();
        return true;
    }
};

}
