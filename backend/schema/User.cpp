/*
 * Builds the profile of a newly joined user, stamped with the current time in Unix seconds.
 */
#include "backend/schema/User.h"

#include "backend/schema/DateTimeExtensions.h"

namespace ZELK::Schema {

User User::New(std::string name, UserType type)
{
    User profile;
    profile.name = std::move(name);
    profile.type = type;
    profile.joinDate = DateTimeExtensions::NowUnixTimeSeconds();
    return profile;
}

}
