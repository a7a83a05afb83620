#pragma once
// Helpers on the client library's authentication types.
#include <string>

namespace Platform {
struct AuthUser;
}

namespace ZELK {

class FirebaseExtensions {
public:
    // The key under which the user's profile and memberships are stored.
    static std::string GetUserId(const Platform::AuthUser& user);
};

}
