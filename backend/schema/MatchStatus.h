#pragma once
#include <cstdint>

namespace ZELK::Schema {

// The state of a match: the values of Match::statusCode. The match list row uses
// the same enumeration.
enum class MatchStatus : std::int32_t {
    OnStandby = 0,
    OnGoing = 1,
    Completed = 2,
};

}
