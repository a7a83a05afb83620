#pragma once
// The match a simulation plays: a new demonstration match written as an
// organiser would set it up (settings, zones, waypoints, started), or an existing
// match read from the tree. Both run as the services' administrator account.
#include "sim/SimMatch.h"
#include "sim/SimZone.h"

#include "platform/backend/DatabaseReference.h"

#include <string>
#include <vector>

namespace ZELK::Sim {

struct SimMatchPlan {
    SimMatch match;
    std::vector<SimZone> zones;
};

class SimMatchSetup {
public:
    // Writes a started match named `name` around the centre with three capture
    // points, both spawn points and three waypoints; returns its plan (with the new
    // match id), or an empty id and `error` set.
    static SimMatchPlan CreateMatch(const Platform::DatabaseReference& root, const std::string& name, double latitude, double longitude,
        std::int64_t now, std::string& error);
    // Reads the match `matchId`; an empty id and `error` set when it cannot.
    static SimMatchPlan LoadMatch(const Platform::DatabaseReference& root, const std::string& matchId, std::string& error);
};

}
