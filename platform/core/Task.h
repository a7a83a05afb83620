#pragma once
// A task: the eventual end of asynchronous work, completed by whoever does the work
// (the backend client library's threads) and read by the main thread.
//
// The producer holds a TaskSource and ends it exactly once; every Task copy shares
// that state. Reading the status never blocks: the main thread polls it once per
// frame (see AsyncHelper), and an ending task wakes a sleeping frame loop
// (LoopWake). Wait() exists for command-line tools without a frame loop.
#include "platform/core/LoopWake.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace Platform {

enum class TaskStatus { Running,
    Completed,
    Faulted,
    Cancelled };

// What a faulted task carries: a machine-readable code ("INVALID_LOGIN_CREDENTIALS",
// "permission-denied", …) and a message for people.
struct TaskError {
    std::string code;
    std::string message;
};

namespace Detail {
template <class T>
struct TaskState {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::atomic<TaskStatus> status { TaskStatus::Running };
    std::atomic<bool> claimed { false };
    // Only for Wait: an atomic wait has no deadline, a condition variable has.
    std::mutex waitMutex;
    std::condition_variable ended;
    std::optional<Stored> result;
    TaskError error;
};
}

template <class T = void>
class Task {
public:
    using State = Detail::TaskState<T>;

    Task() = default;
    explicit Task(std::shared_ptr<State> state)
        : _state(std::move(state)) { }

    bool IsValid() const { return _state != nullptr; }
    TaskStatus Status() const { return _state ? _state->status.load(std::memory_order_acquire) : TaskStatus::Faulted; }
    // True once the task has ended in any way (completed, faulted or cancelled).
    bool IsCompleted() const { return Status() != TaskStatus::Running; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::Completed; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Cancelled; }

    // Valid only after the task completed successfully.
    template <class U = T>
    requires(!std::is_void_v<U>)
        const U& Result() const { return *_state->result; }

    // Valid only after the task faulted.
    const TaskError& Error() const
    {
        static const TaskError invalid { "invalid-task", "The task was never started." };
        return _state ? _state->error : invalid;
    }

    // Blocks the calling thread until the task ends or the time-out passes. Never
    // call it on the main thread of the console.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::hours(1)) const
    {
        if (!_state)
            return true;
        std::unique_lock lock(_state->waitMutex);
        return _state->ended.wait_for(lock, timeout, [this] { return IsCompleted(); });
    }

    template <class U = T>
    requires(!std::is_void_v<U>) static Task FromResult(U value);
    static Task Completed();
    static Task FromError(TaskError error);
    static Task CancelledTask();

private:
    std::shared_ptr<State> _state;
};

// The producer's side of a task. Only the first of SetResult/SetError/SetCancelled
// takes effect; later calls return false.
template <class T = void>
class TaskSource {
public:
    using State = Detail::TaskState<T>;

    TaskSource()
        : _state(std::make_shared<State>()) { }

    Task<T> GetTask() const { return Task<T>(_state); }

    template <class U = T>
    requires(!std::is_void_v<U>) bool SetResult(U value)
    {
        if (!Claim())
            return false;
        _state->result.emplace(std::move(value));
        return Finish(TaskStatus::Completed);
    }

    template <class U = T>
    requires std::is_void_v<U>
    bool SetResult()
    {
        if (!Claim())
            return false;
        _state->result.emplace();
        return Finish(TaskStatus::Completed);
    }

    bool SetError(TaskError error)
    {
        if (!Claim())
            return false;
        _state->error = std::move(error);
        return Finish(TaskStatus::Faulted);
    }

    bool SetCancelled()
    {
        if (!Claim())
            return false;
        return Finish(TaskStatus::Cancelled);
    }

private:
    bool Claim() { return !_state->claimed.exchange(true, std::memory_order_acq_rel); }
    bool Finish(TaskStatus status)
    {
        {
            // Stored under the lock so that a waiter cannot check the status and then
            // miss the notification.
            std::lock_guard lock(_state->waitMutex);
            _state->status.store(status, std::memory_order_release);
        }
        _state->ended.notify_all();
        // The main thread polls tasks once per frame; a loop asleep with nothing to
        // draw must run that frame now.
        LoopWake::Signal();
        return true;
    }

    std::shared_ptr<State> _state;
};

template <class T>
template <class U>
requires(!std::is_void_v<U>)
    Task<T> Task<T>::FromResult(U value)
{
    TaskSource<T> source;
    source.SetResult(std::move(value));
    return source.GetTask();
}

template <class T>
Task<T> Task<T>::Completed()
{
    TaskSource<T> source;
    if constexpr (std::is_void_v<T>)
        source.SetResult();
    else
        source.SetResult(T {});
    return source.GetTask();
}

template <class T>
Task<T> Task<T>::FromError(TaskError error)
{
    TaskSource<T> source;
    source.SetError(std::move(error));
    return source.GetTask();
}

template <class T>
Task<T> Task<T>::CancelledTask()
{
    TaskSource<T> source;
    source.SetCancelled();
    return source.GetTask();
}

}
