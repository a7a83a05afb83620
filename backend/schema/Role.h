#pragma once
#include <cstdint>

namespace ZELK::Schema {

// A member's role in a match, stored as int32.
enum class Role : std::int32_t {
    Private = 0,
    Medic = 1,
    SquadLeader = 2,
    Commander = 3,
};

}
