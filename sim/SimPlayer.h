#pragma once
// One simulated player as the rules see it.
#include "backend/schema/Role.h"
#include "backend/schema/Status.h"
#include "backend/schema/Team.h"
#include "sim/SimGeo.h"

#include <cstdint>
#include <string>

namespace ZELK::Sim {

struct SimPlayer {
    std::string userId;
    std::string name;
    Schema::Team team { Schema::Team::A };
    Schema::Role role { Schema::Role::Private };
    SimPoint position;
    SimPoint target;
    double speed { 0 };
    // Standing still until then.
    double stopUntil { 0 };
    Schema::Status status { Schema::Status::Alive };
    std::int32_t deaths { 0 };
    std::int32_t healCount { 0 };
    double woundedAt { 0 };
    double healStartedAt { 0 };
    double diedAt { 0 };
    double nextPositionReport { 0 };
    double nextNotificationRead { 0 };
    // Out of signal until then.
    double silentUntil { 0 };
};

}
