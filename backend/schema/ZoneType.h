#pragma once
#include <cstdint>

namespace ZELK::Schema {

// What a zone is for, stored as int32.
enum class ZoneType : std::int32_t {
    CapturePoint = 0,
    SpawnPointA = 1,
    SpawnPointB = 2,
    HomeBaseA = 3,
    HomeBaseB = 4,
};

}
