#pragma once
#include <optional>
#include <string>

namespace ZELK {

// The signed-in administrator's name as every screen shows it: the profile's name,
// or the account's display name while the profile has none. None while
// authentication is not set up, empty when nobody is signed in.
std::optional<std::string> SignedInDisplayName();

}
