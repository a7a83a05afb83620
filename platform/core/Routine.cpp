/*
 * Runs coroutines a step at a time on behalf of their owners. Start takes the handle out of the
 * Routine, lists it and resumes it at once; when the body awaits, the awaiter writes into the
 * promise what it waits for, and Step later reads that through Ready and resumes those that are
 * due. Stopping merely marks an entry. RemoveEnded destroys the marked and finished ones, and does
 * so when no routine, step or removal is under way, since a coroutine must not be destroyed while
 * it executes.
 */
#include "platform/core/Routine.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"

#include <algorithm>
#include <exception>

namespace Platform {

// Rethrows to learn the exception's type. Returning normally takes the coroutine to its final
// suspend, so its handle reports done and the scheduler removes it like one that returned.
void Routine::promise_type::unhandled_exception()
{
    try {
        throw;
    } catch (const std::exception& error) {
        Log::Exception(error);
    } catch (...) {
        Log::Exception("Unknown exception in a routine");
    }
}

Routine& Routine::operator=(Routine&& other) noexcept
{
    if (this != &other) {
        if (_handle)
            _handle.destroy();
        _handle = other._handle;
        other._handle = {};
    }
    return *this;
}

Routine::~Routine()
{
    if (_handle)
        _handle.destroy();
}

Routine::Handle Routine::Release()
{
    // The handle is emptied so that this object's destructor leaves alone the coroutine the caller
    // now owns.
    auto handle = _handle;
    _handle = {};
    return handle;
}

void WaitSeconds::await_suspend(Routine::Handle handle) const noexcept
{
    auto& promise = handle.promise();
    promise.wait = Routine::promise_type::Wait::Until;
    // Measured on the frame clock, which stands still within a frame: 0.5 s awaited at
    // 2,000,000,000 ns is due at 2,500,000,000 ns.
    promise.wakeAtNanoseconds = Time::NowNanoseconds() + Time::SecondsToNanoseconds(seconds);
}

void WaitUntil::await_suspend(Routine::Handle handle)
{
    auto& promise = handle.promise();
    promise.wait = Routine::promise_type::Wait::Condition;
    // The condition moves into the promise so the scheduler can test it while the body sleeps.
    // await_ready has already tried it once. An empty function also gets here, and Ready then lets
    // the routine go on at the next step.
    promise.condition = std::move(condition);
}

RoutineScheduler::~RoutineScheduler()
{
    StopEverything();
    RemoveEnded();
}

RoutineId RoutineScheduler::Start(Owner owner, Routine routine)
{
    auto handle = routine.Release();
    if (!handle)
        return 0;
    // Ids count up from 1, because 0 stands for "no routine" both in _running and in the value
    // returned here.
    RoutineId id = _nextId++;
    _entries.push_back({ id, owner, handle, false });
    Resume(_entries.size() - 1);
    // True when the first step returned, threw, or got the routine stopped, for instance through
    // its own owner.
    if (!IsRunning(id)) {
        RemoveEnded();
        return 0;
    }
    return id;
}

void RoutineScheduler::Stop(RoutineId id)
{
    // A routine may stop itself: it is marked here, runs on to its next wait, and is destroyed
    // afterwards.
    for (auto& entry : _entries)
        if (entry.id == id)
            entry.stopped = true;
    if (_running == 0)
        RemoveEnded();
}

void RoutineScheduler::StopAll(Owner owner)
{
    bool any = false;
    for (auto& entry : _entries)
        if (entry.owner == owner && !entry.stopped) {
            entry.stopped = true;
            any = true;
        }
    if (any && _running == 0)
        RemoveEnded();
}

void RoutineScheduler::StopEverything()
{
    for (auto& entry : _entries)
        entry.stopped = true;
    if (_running == 0)
        RemoveEnded();
}

bool RoutineScheduler::IsRunning(RoutineId id) const
{
    return std::any_of(_entries.begin(), _entries.end(), [id](const Entry& entry) {
        return entry.id == id && !entry.stopped && !entry.handle.done();
    });
}

std::size_t RoutineScheduler::RunningCount() const
{
    return static_cast<std::size_t>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& entry) {
        return !entry.stopped && !entry.handle.done();
    }));
}

std::optional<std::int64_t> RoutineScheduler::NextWakeNanoseconds() const
{
    std::optional<std::int64_t> earliest;
    for (const auto& entry : _entries) {
        if (entry.stopped || entry.handle.done())
            continue;
        const auto& promise = entry.handle.promise();
        // With the clock at 10, timed waits due at 50 and 30 give 30, but one routine waiting for
        // a frame or a condition brings the answer down to 10.
        std::int64_t wake = promise.wait == Routine::promise_type::Wait::Until ? promise.wakeAtNanoseconds : Time::NowNanoseconds();
        if (!earliest || wake < *earliest)
            earliest = wake;
    }
    return earliest;
}

bool RoutineScheduler::Ready(Entry& entry)
{
    if (entry.stopped || entry.handle.done())
        return false;
    auto& promise = entry.handle.promise();
    switch (promise.wait) {
    case Routine::promise_type::Wait::NextFrame:
        return true;
    case Routine::promise_type::Wait::Until:
        return Time::NowNanoseconds() >= promise.wakeAtNanoseconds;
    case Routine::promise_type::Wait::Condition:
        return !promise.condition || ConditionHolds(entry);
    }
    return true;
}

bool RoutineScheduler::ConditionHolds(Entry& entry)
{
    // A condition runs outside the routine's body, so its exception would escape the
    // frame: it ends that routine instead, like an exception inside the routine.
    try {
        return entry.handle.promise().condition();
    } catch (const std::exception& error) {
        Log::Exception(error);
    } catch (...) {
        Log::Exception("Unknown exception in a routine's wait condition");
    }
    // Marked rather than removed, because Step is still walking the list by index; its closing
    // RemoveEnded destroys the routine.
    entry.stopped = true;
    return false;
}

void RoutineScheduler::Resume(std::size_t index)
{
    // Kept because resumes nest: when routine 3 starts routine 7, _running goes from 3 to 7 and
    // must return to 3, or removal could destroy routine 3 in mid-step.
    auto previous = _running;
    _running = _entries[index].id;
    // Copied out of the list, since the body may start routines and the growing vector would
    // invalidate a reference to the entry.
    auto handle = _entries[index].handle;
    handle.promise().condition = nullptr;
    handle.resume();
    _running = previous;
}

void RoutineScheduler::Step()
{
    // Entries appended while stepping started this frame and already ran once. A
    // condition may stop routines between resumes; nothing is removed until the
    // walk is over, so the indices stay put.
    const bool wasStepping = _stepping;
    _stepping = true;
    const std::size_t count = _entries.size();
    for (std::size_t i = 0; i < count && i < _entries.size(); ++i)
        if (Ready(_entries[i]))
            Resume(i);
    _stepping = wasStepping;
    RemoveEnded();
}

void RoutineScheduler::RemoveEnded()
{
    // Entries left here stay marked, so they count as not running and are not resumed until a
    // later call clears them.
    if (_running != 0 || _stepping || _removing)
        return;
    // Destroying a routine runs the destructors of its locals, which may stop or
    // start routines; the list is left whole before any of them runs.
    _removing = true;
    // Repeats until a pass finds nothing, because a destructor run below may stop further
    // routines, and its own call to RemoveEnded returns at once while _removing is set.
    for (;;) {
        std::vector<Routine::Handle> ended;
        std::erase_if(_entries, [&ended](const Entry& entry) {
            if (!entry.stopped && !entry.handle.done())
                return false;
            ended.push_back(entry.handle);
            return true;
        });
        if (ended.empty())
            break;
        for (auto handle : ended)
            handle.destroy();
    }
    _removing = false;
}

}
