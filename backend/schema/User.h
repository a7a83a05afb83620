/*
 * Describes a user profile as a plain value, with a field table that the JSON functions follow to
 * store and read it.
 */
#pragma once
#include "backend/schema/UserType.h"
#include "platform/json/RecordField.h"

#include <cstdint>
#include <string>

namespace ZELK::Schema {

// A user profile, node users/{userId}.
struct User {
    std::string name {};
    UserType type { UserType::User };
    std::int64_t joinDate { 0 };
    float longitude { 0 };
    float latitude { 0 };
    std::int32_t wins { 0 };
    std::int32_t losses { 0 };

    // A member missing from this table is neither stored nor read back, and the order here is the
    // order of the stored keys.
    static constexpr auto JsonFields()
    {
        return Platform::RecordFields("User", QUORVANE_RECORD_FIELD(User, name), QUORVANE_RECORD_FIELD(User, type),
            QUORVANE_RECORD_FIELD(User, joinDate), QUORVANE_RECORD_FIELD(User, longitude), QUORVANE_RECORD_FIELD(User, latitude),
            QUORVANE_RECORD_FIELD(User, wins), QUORVANE_RECORD_FIELD(User, losses));
    }

    // A new profile of that name and kind, joined now.
    static User New(std::string name, UserType type);

    friend bool operator==(const User&, const User&) = default;
};

}
