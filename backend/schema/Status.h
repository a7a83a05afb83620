#pragma once
#include <cstdint>

namespace ZELK::Schema {

// A member's state in a match, stored as int32. The other writers of the tree use
// -1 for Healing, so the values are not in member order.
enum class Status : std::int32_t {
    Alive = 0,
    Wounded = 1,
    Healing = -1,
    Dead = 2,
};

}
