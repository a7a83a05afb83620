#pragma once
#include "backend/schema/ZoneType.h"
#include "platform/json/RecordField.h"

#include <cstdint>
#include <string>

namespace ZELK::Schema {

// A stored zone template outside any match, node zones/{zoneId}: the first six
// stored fields of a match zone, in the same order. Its key is the map key of the
// operation that reads it.
struct Zone {
    std::string name {};
    float longitude { 0 };
    float latitude { 0 };
    ZoneType type { ZoneType::CapturePoint };
    std::int32_t captureTime { 0 };
    float radius { 0 };

    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("Zone", QUORVANE_RECORD_FIELD(Zone, name), QUORVANE_RECORD_FIELD(Zone, longitude),
            QUORVANE_RECORD_FIELD(Zone, latitude), QUORVANE_RECORD_FIELD(Zone, type), QUORVANE_RECORD_FIELD(Zone, captureTime),
            QUORVANE_RECORD_FIELD(Zone, radius));
    }

    friend bool operator==(const Zone&, const Zone&) = default;
};

}
