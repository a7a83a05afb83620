/*
 * Moves values from a start to an end along easing curves and runs a completion once a tween has
 * lasted its duration. Add stamps an entry with an id, frame and start time; Step works out the
 * value from the clock and passes it to the entry's setter. Stopping only marks an entry, and Step
 * removes the marked ones after its loop. While Step runs, new entries wait in _added, so the
 * methods that search look through both lists.
 */
#include "platform/tween/TweenRunner.h"

#include "platform/core/Application.h"

#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "platform/ui/GuardedCall.h"

#include <algorithm>

namespace Platform {

namespace {

// Every live runner, so that stopping a target's tweens finds them in any scene.
std::vector<TweenRunner*>& Runners()
{
    static std::vector<TweenRunner*> runners;
    return runners;
}

}

const std::vector<TweenRunner*>& TweenRunner::All() { return Runners(); }

TweenRunner& TweenRunner::For(Scene& scene)
{
    // A runner awaiting destruction is passed over, as tweens added to it would be lost with it.
    for (auto* runner : Runners())
        if (runner->GetScene() == &scene && !runner->Owner().DestroyPending())
            return *runner;
    ViewObject* object = scene.CreateObject("TweenRunner");
    return *object->AddComponent<TweenRunner>();
}

// A setter or completion may call this during Step. The entry then goes to _added, because growing
// _entries could invalidate the reference Step is holding.
std::uint64_t TweenRunner::Add(Entry entry)
{
    if (std::find(Runners().begin(), Runners().end(), this) == Runners().end())
        Runners().push_back(this);
    entry.id = _nextId++;
    entry.createdFrame = Time::FrameCount();
    entry.startNanoseconds = Time::NowNanoseconds();
    (_stepping ? _added : _entries).push_back(std::move(entry));
    return _nextId - 1;
}

// The pointer leads into a vector: use it before the next Add or Step, which may move or erase the
// entry.
TweenRunner::Entry* TweenRunner::Find(std::uint64_t id)
{
    for (auto* list : { &_entries, &_added })
        for (auto& entry : *list)
            if (entry.id == id && !entry.stopped)
                return &entry;
    return nullptr;
}

int TweenRunner::StopTarget(const Object& target)
{
    int stopped = 0;
    for (auto* list : { &_entries, &_added })
        for (auto& entry : *list)
            if (!entry.stopped && entry.target && entry.target->target == &target) {
                entry.stopped = true;
                ++stopped;
            }
    return stopped;
}

bool TweenRunner::HasTarget(const Object& target) const
{
    for (auto* list : { &_entries, &_added })
        for (auto& entry : *list)
            if (!entry.stopped && entry.target && entry.target->target == &target)
                return true;
    return false;
}

std::size_t TweenRunner::RunningCount() const
{
    std::size_t count = 0;
    for (auto* list : { &_entries, &_added })
        for (auto& entry : *list)
            if (!entry.stopped)
                ++count;
    return count;
}

void TweenRunner::Step()
{
    _stepping = true;
    // Tweens move with time alone (a delayed one does not even change the picture
    // yet); the loop keeps running while any is left.
    if (!_entries.empty() || !_added.empty())
        Application::RequestFrame();
    std::int64_t frame = Time::FrameCount();
    std::int64_t now = Time::NowNanoseconds();
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        Entry& entry = _entries[i];
        if (entry.stopped)
            continue;
        // A tween whose target is gone ends without running its completion.
        if (!entry.target || !entry.target->target) {
            entry.stopped = true;
            continue;
        }
        // A tween made during this frame starts moving in the next one.
        if (entry.createdFrame == frame)
            continue;
        std::int64_t elapsed = now - entry.startNanoseconds;
        std::int64_t duration = Time::SecondsToNanoseconds(entry.duration);
        // With a duration of 0.5 s, 0.2 s elapsed gives 0.4 and 0.6 s is capped at 1. A duration
        // of 0 gives 1 at once instead of dividing by zero.
        float progress = duration > 0 ? static_cast<float>(std::min(1.0, static_cast<double>(elapsed) / static_cast<double>(duration))) : 1.0f;
        float eased = Easing::Evaluate(entry.ease, progress);
        Vec2 value = entry.from + (entry.to - entry.from) * eased;
        // Lands exactly on the end value, whatever rounding or the curve gives.
        if (progress >= 1)
            value = entry.to;
        GuardedCall([&] { entry.setter(value); }, "A tween's setter");
        // The setter may have stopped this very tween, and then its completion must not run.
        if (progress < 1 || _entries[i].stopped)
            continue;
        // Marked before the completion runs, so that HasTarget and RunningCount called from there
        // no longer see this tween.
        _entries[i].stopped = true;
        auto onComplete = std::move(_entries[i].onComplete);
        if (onComplete)
            GuardedCall(onComplete, "A tween's completion");
    }
    _stepping = false;
    // Erasing waits until the loop is over, because it shifts the indexes.
    std::erase_if(_entries, [](const Entry& entry) { return entry.stopped; });
    for (auto& entry : _added)
        if (!entry.stopped)
            _entries.push_back(std::move(entry));
    _added.clear();
}

void TweenRunner::OnUpdate() { Step(); }

void TweenRunner::OnCreated()
{
    if (std::find(Runners().begin(), Runners().end(), this) == Runners().end())
        Runners().push_back(this);
}

void TweenRunner::OnDestroyed() { std::erase(Runners(), this); }

TweenRunner::~TweenRunner() { std::erase(Runners(), this); }

}
