#pragma once
// Carries out what the rules decide: each player's actions through that player's
// own backend app (its own account), the game's services' actions through an
// administrator's app. Writes are sent without waiting; their tasks are collected
// on later ticks and counted. Tick, Stats and Finish belong to one thread.
#include "sim/SimRules.h"
#include "sim/SimStats.h"

#include "platform/backend/BackendApp.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/core/Task.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ZELK::Sim {

class Simulation {
public:
    Simulation(std::shared_ptr<Platform::BackendApp> services, std::vector<std::shared_ptr<Platform::BackendApp>> players, SimRules rules);

    // Advances the rules to `now` (simulated clock, Unix seconds) and sends what they did.
    void Tick(double now);
    // Waits until the writes in flight have ended; false when some are still running.
    bool Finish(std::chrono::milliseconds timeout);

    SimRules& Rules() { return _rules; }
    const SimStats& Stats() const { return _stats; }

private:
    void CarryOut(SimAction action);
    void Collect();
    // Reads the match's state now and then; a completed match ends the rules.
    void FollowMatchStatus(double now);

    std::shared_ptr<Platform::BackendApp> _services;
    std::vector<std::shared_ptr<Platform::BackendApp>> _players;
    SimRules _rules;
    SimStats _stats;
    std::vector<Platform::Task<>> _writes;
    std::vector<Platform::Task<Platform::DataSnapshot>> _reads;
    std::optional<Platform::Task<Platform::DataSnapshot>> _statusRead;
    double _nextStatusRead { 0 };
};

}
