#pragma once
// Stepped routines: C++20 coroutines that run a little each frame.
//
//   Platform::Routine Blink(Image* image) {
//       for (;;) {
//           image->color.a = 1 - image->color.a;
//           co_await Platform::WaitSeconds { 0.5 };
//       }
//   }
//
// A routine is started on an owner (a component, through Component::StartRoutine)
// and runs its first step inside the start call. It then sleeps until its wait is
// over: NextFrame resumes it on the next frame, WaitSeconds once that much frame
// time has passed, WaitUntil on the first frame its condition holds. Stopping a
// routine (or its owner going away) destroys it where it sleeps: its locals are
// destroyed and nothing after the wait runs. An exception escaping a routine is
// logged and ends that routine only.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Platform {

class Routine {
public:
    struct promise_type {
        enum class Wait { NextFrame,
            Until,
            Condition };
        Wait wait { Wait::NextFrame };
        std::int64_t wakeAtNanoseconds { 0 };
        std::function<bool()> condition;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle)
        : _handle(handle) { }
    Routine(Routine&& other) noexcept
        : _handle(other._handle) { other._handle = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Hands the coroutine to a scheduler, which destroys it when it ends.
    Handle Release();

private:
    Handle _handle;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const noexcept { handle.promise().wait = Routine::promise_type::Wait::NextFrame; }
    void await_resume() const noexcept { }
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const noexcept;
    void await_resume() const noexcept { }
};

struct WaitUntil {
    // A constructor rather than an aggregate: the compiler destroys an aggregate
    // awaited as a temporary twice, which frees a captured condition twice.
    explicit WaitUntil(std::function<bool()> condition)
        : condition(std::move(condition)) { }
    std::function<bool()> condition;
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Routine::Handle handle);
    void await_resume() const noexcept { }
};

using RoutineId = std::uint64_t;

// Runs routines, once per frame, for any kind of owner. The scene keeps one and
// stops an owner's routines when the owner is disabled or destroyed.
class RoutineScheduler {
public:
    using Owner = const void*;

    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    // Runs the routine's first step now. Returns its id, or 0 when it already ended.
    RoutineId Start(Owner owner, Routine routine);
    void Stop(RoutineId id);
    void StopAll(Owner owner);
    void StopEverything();
    bool IsRunning(RoutineId id) const;
    std::size_t RunningCount() const;
    // The earliest frame time (Time::NowNanoseconds) at which a routine may go on:
    // now for routines that wait for a frame or a condition (they are looked at
    // every frame), their wake time for timed waits, nothing when none runs. A frame
    // loop that idles sleeps until then.
    std::optional<std::int64_t> NextWakeNanoseconds() const;

    // Resumes every routine whose wait is over. Routines started during this call
    // already ran their first step and wait for the next call.
    void Step();

private:
    struct Entry {
        RoutineId id;
        Owner owner;
        Routine::Handle handle;
        bool stopped;
    };
    bool Ready(Entry& entry);
    bool ConditionHolds(Entry& entry);
    void Resume(std::size_t index);
    void RemoveEnded();

    std::vector<Entry> _entries;
    RoutineId _nextId { 1 };
    RoutineId _running { 0 };
    bool _stepping { false };
    bool _removing { false };
};

}
