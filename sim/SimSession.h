#pragma once
// A simulation from its options to its first tick: the game's services sign in as
// the given administrator, the match is created (started, with zones and
// waypoints) or read, the players sign up and join, and the rules are seeded.
#include "sim/SimSettings.h"
#include "sim/Simulation.h"

#include "platform/backend/BackendOptions.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace ZELK::Sim {

struct SimSessionOptions {
    Platform::BackendOptions backend;
    std::string adminEmail;
    std::string adminPassword;
    // Play this match, or create one with `createName`.
    std::string matchId;
    std::string createName;
    // Centre of a created match.
    double latitude { 52.3731 };
    double longitude { 4.8922 };
    std::size_t players { 20 };
    std::uint64_t seed { 1 };
    SimSettings settings;
};

class SimSession {
public:
    // Null with `error` set when any step fails. `now` is the simulated clock at the
    // start (Unix seconds). Progress lines go to `progress` when given.
    static std::unique_ptr<SimSession> Open(const SimSessionOptions& options, double now, std::string& error, std::ostream* progress = nullptr);

    const std::string& MatchId() const { return _matchId; }
    Simulation& Sim() { return *_simulation; }

private:
    SimSession() = default;

    std::string _matchId;
    std::unique_ptr<Simulation> _simulation;
};

}
