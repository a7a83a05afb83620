#pragma once
// The simulated players' accounts: each player signs up with an address of this
// run and a random password, writes its own profile (type 0) and joins the match
// as the companion app does after scanning a join code (its member node with the
// code's team, and its joined-matches entry). The game's services then hand out
// roles, as an organiser would. Each player has a backend app of its own whose
// sign-in is never saved.
#include "sim/SimPlayer.h"

#include "platform/backend/BackendApp.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ZELK::Sim {

struct SimRosterResult {
    std::vector<SimPlayer> players;
    std::vector<std::shared_ptr<Platform::BackendApp>> apps;
};

class SimRoster {
public:
    // Team and role of the player at `index` (alternating teams; a commander, squad
    // leaders and medics in every team).
    static SimPlayer Plan(std::size_t index);

    // Signs up and joins `count` players; `error` is set (and the result partial)
    // when any of them fails.
    static SimRosterResult Join(const Platform::BackendOptions& options, const std::string& matchId, std::size_t count,
        const std::shared_ptr<Platform::BackendApp>& services, std::int64_t now, std::string& error, std::ostream* progress);

private:
    static bool SignUpBatch(const Platform::BackendOptions& options, const std::string& runTag, std::size_t first, std::size_t last,
        SimRosterResult& result, std::string& error);
    static bool JoinBatch(const std::string& matchId, std::size_t first, std::size_t last, std::int64_t now, SimRosterResult& result,
        std::string& error);
    static bool AssignRoles(const std::string& matchId, const SimRosterResult& result, const std::shared_ptr<Platform::BackendApp>& services,
        std::string& error);
};

}
