#pragma once
#include <optional>
#include <string>

namespace ZELK {

// The signed-in account's display name: none while authentication is not set up,
// empty when nobody is signed in.
std::optional<std::string> SignedInDisplayName();

}
