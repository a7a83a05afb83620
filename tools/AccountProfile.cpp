/*
 * Builds an account's first profile as a JSON object in memory; nothing is stored here, so the
 * caller has to write the result.
 */
#include "tools/AccountProfile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>

namespace ZELK {

Platform::Json AccountProfile::New(const std::string& name, bool admin)
{
    // Whole seconds since the epoch, with the fraction dropped.
    auto joinDate = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    Platform::Json profile = Platform::Json::object();
    profile["name"] = name;
    profile["type"] = admin ? 1 : 0;
    profile["joinDate"] = static_cast<std::int64_t>(joinDate);
    profile["longitude"] = 0;
    profile["latitude"] = 0;
    profile["wins"] = 0;
    profile["losses"] = 0;
    return profile;
}

}
