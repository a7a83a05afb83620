#pragma once
// One zone of the match as the rules see it; `team` holds the stored capture code.
#include "backend/schema/ZoneType.h"
#include "sim/SimGeo.h"

#include <cstdint>
#include <string>

namespace ZELK::Sim {

struct SimZone {
    std::string id;
    std::string name;
    Schema::ZoneType type { Schema::ZoneType::CapturePoint };
    SimPoint centre;
    double radius { 0 };
    std::int32_t captureTime { 0 };
    std::int32_t team { 0 };
    std::int32_t previousTeam { 0 };
    std::int64_t startTime { 0 };
    std::int64_t lastUpdate { 0 };
};

}
