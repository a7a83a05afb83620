/*
 * Turns the rules' actions into backend reads and writes without blocking a tick. Each tick first
 * counts the requests that have ended, then looks at the match's status, and only then steps the
 * rules and sends what they return. Started requests wait in two lists until a later tick or
 * Finish finds them completed, and the done and failed counts grow only then.
 */
#include "sim/Simulation.h"

#include "backend/schema/DatabasePaths.h"
#include "backend/schema/MatchStatus.h"
#include "platform/backend/Database.h"

#include <thread>

namespace ZELK::Sim {
namespace {
// Puts one key into every path that holds the marker, so all entries of the update refer to the
// same new child. Only the first marker in a path is replaced, and values stay as they are.
void ReplacePushedKey(Platform::DatabaseUpdate& update, const std::string& key)
{
    static const std::string placeholder = SimAction::pushedKey;
    for (auto& [path, value] : update)
        if (auto at = path.find(placeholder); at != std::string::npos)
            path.replace(at, placeholder.size(), key);
}

// Removes the ended tasks, calling `ended` for each.
template <class T, class Ended>
void RemoveEnded(std::vector<Platform::Task<T>>& tasks, Ended ended)
{
    // Packs the running tasks to the front in their order: if the first and third of four have
    // ended, the second and fourth move to places 0 and 1, and the resize drops the rest.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (tasks[i].IsCompleted())
            ended(tasks[i]);
        else
            tasks[kept++] = std::move(tasks[i]);
    }
    tasks.resize(kept);
}
}

Simulation::Simulation(std::shared_ptr<Platform::BackendApp> services, std::vector<std::shared_ptr<Platform::BackendApp>> players, SimRules rules)
    : _services(std::move(services))
    , _players(std::move(players))
    , _rules(std::move(rules))
{
    _stats.playersOnline = static_cast<std::int64_t>(_players.size());
}

void Simulation::Tick(double now)
{
    Collect();
    // Comes before the step, so a match found completed already restrains the rules in this tick.
    FollowMatchStatus(now);
    for (auto& action : _rules.Step(now))
        CarryOut(std::move(action));
    _stats.inFlight = static_cast<std::int64_t>(_writes.size() + _reads.size());
}

void Simulation::CarryOut(SimAction action)
{
    // An actor outside the player list, such as -1, acts through the services' app.
    bool byPlayer = action.actor >= 0 && static_cast<std::size_t>(action.actor) < _players.size();
    const auto& app = byPlayer ? _players[static_cast<std::size_t>(action.actor)] : _services;
    Platform::DatabaseReference root = app->GetDatabase().RootReference();
    if (action.kind == SimAction::Kind::Read) {
        _reads.push_back(root.Child(action.readPath).GetValueAsync());
        return;
    }
    // The real key must be in the paths before the update goes out. The message counts at sending,
    // even if its write fails later.
    if (!action.keyParent.empty()) {
        ReplacePushedKey(action.update, root.Child(action.keyParent).Push().Key());
        ++_stats.messagesSent;
    }
    _writes.push_back(root.UpdateChildrenAsync(std::move(action.update)));
}

void Simulation::FollowMatchStatus(double now)
{
    constexpr double everySeconds = 5;
    if (_statusRead && _statusRead->IsCompleted()) {
        // Compares raw JSON text, so the status matches only when stored as a bare number. A
        // failed read is dropped without touching the stats, and a later one tries again.
        if (_statusRead->IsCompletedSuccessfully()
            && _statusRead->Result().GetRawJsonValue() == std::to_string(static_cast<int>(Schema::MatchStatus::Completed)))
            _rules.End();
        _statusRead.reset();
    }
    if (_statusRead || _rules.Ended() || now < _nextStatusRead || _rules.Match().id.empty())
        return;
    // Counted in simulated time from the sending: a read sent at 100 allows the next from 105,
    // once the first has ended.
    _nextStatusRead = now + everySeconds;
    _statusRead = _services->GetDatabase().RootReference().Child(DatabasePaths::MatchField(_rules.Match().id, "statusCode")).GetValueAsync();
}

void Simulation::Collect()
{
    RemoveEnded(_writes, [this](const Platform::Task<>& task) {
        if (task.IsCompletedSuccessfully()) {
            ++_stats.writesDone;
        } else {
            ++_stats.writesFailed;
            _stats.lastError = task.Error().message;
        }
    });
    RemoveEnded(_reads, [this](const Platform::Task<Platform::DataSnapshot>& task) {
        if (task.IsCompletedSuccessfully()) {
            ++_stats.readsDone;
            // Adds the children of each result, so one returned by two reads counts twice.
            _stats.notificationsSeen += task.Result().ChildrenCount();
        } else {
            ++_stats.readsFailed;
            _stats.lastError = task.Error().message;
        }
    });
}

// Collects before checking the deadline, so a zero timeout still counts what has ended. A pending
// status read does not hold it up, and after a false result it can be called again.
bool Simulation::Finish(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Collect();
        _stats.inFlight = static_cast<std::int64_t>(_writes.size() + _reads.size());
        if (_stats.inFlight == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}
