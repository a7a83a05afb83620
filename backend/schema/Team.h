#pragma once
#include <cstdint>
#include <string_view>

namespace ZELK::Schema {

// A player's side, stored as int32.
enum class Team : std::int32_t {
    Unassigned = 0,
    A = 1,
    B = 2,
};

// The member's name ("Unassigned", "A", "B"); the chat channel paths use it. Values
// outside the enumeration give "".
constexpr std::string_view ToString(Team team)
{
    switch (team) {
    case Team::Unassigned:
        return "Unassigned";
    case Team::A:
        return "A";
    case Team::B:
        return "B";
    }
    return "";
}

}
