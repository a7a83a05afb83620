#pragma once
// The administrators-only rule of the start screen and the sign-in screen: only an
// account whose profile under "users/" has the type Admin may use the console. An
// account without a profile is refused like any other non-administrator.
//
// The continuations run on the main thread; callers guard them against their own
// destruction.
#include "backend/schema/User.h"

#include <functional>
#include <optional>
#include <string>

namespace Platform {
class Auth;
}

namespace ZELK {

class LayerController;

class AdminAccess {
public:
    static constexpr const char* mainSet = "Main";
    static constexpr const char* persistentSet = "Persistent";
    static constexpr const char* loginLayer = "Layers/LoginPanel";
    static constexpr const char* matchesLayer = "Layers/MatchesPanel";

    static bool IsAdmin(const std::optional<Schema::User>& profile);

    // The identity service the console signs in with: the authentication handler's,
    // or the console's app's before the handler has been initialised.
    static Platform::Auth& CurrentAuth();
    // The signed-in account's id, or empty.
    static std::string CurrentUserId();

    // Reads the profile of `userId`: onAdmin with it for an administrator, onDenied
    // for anyone else (no profile included), onError when the read failed.
    static void CheckProfile(const std::string& userId, std::function<void(const Schema::User&)> onAdmin,
        std::function<void()> onDenied, std::function<void()> onError);

    // Lets an administrator in: the profile becomes the current user, the navigation
    // bar is initialised (it shows the name and follows the sign-out), the layer set
    // "Main" is loaded and `from` is replaced with the match list once it is the top
    // layer. A set that is loaded already is used as it is.
    static void Enter(const Schema::User& profile, LayerController& from);
};

}
