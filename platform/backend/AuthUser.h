#pragma once
// The signed-in account as the client library knows it: a copy, not a handle.
// Ask Auth::CurrentUser() again after a reload or an update to see new values.
#include <string>

namespace Platform {

struct AuthUser {
    // The account id, 28 characters; the key of the user's profile in the tree.
    std::string userId;
    std::string email;
    // Empty when the account has none.
    std::string displayName;

    bool operator==(const AuthUser&) const = default;
};

}
