#pragma once
// The profiles of the users the screens list (names for the lobby, the statistics
// and the notification composer), read once and kept exact by one listener on
// all profiles: a member's profile costs no read when the member appears again or
// when the match changes, and a name changed anywhere reaches the screens with the
// next event (onProfileChanged). One listener, not one per profile, because over
// REST every listener is an event stream of its own and a match has thousands of
// members. Main thread only.
#include "backend/CallbackList.h"
#include "backend/schema/User.h"
#include "platform/backend/DatabaseReference.h"
#include "platform/backend/ValueChangedEvent.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZELK {

class ProfileCache {
public:
    using ProfileCallback = std::function<void(std::optional<Schema::User>)>;

    ~ProfileCache();

    // Answers at once when the profiles have been read (no profile for an unknown
    // user); before that, once they have been, or onError when they cannot be read.
    void Get(const std::string& userId, ProfileCallback onComplete, std::function<void()> onError);
    // Raised once an event with the ids of the profiles it changed (after the first
    // read; every one after a reconnection).
    CallbackList<const std::vector<std::string>&> onProfileChanged;

    // Starts listening on `users` below this root; a second call changes nothing.
    void Listen(const Platform::DatabaseReference& root);
    bool HasRead() const { return _read; }

private:
    struct Waiter {
        std::string userId;
        ProfileCallback onComplete;
        std::function<void()> onError;
    };

    void OnEvent(const Platform::ValueChangedEvent& event);
    void ReadProfile(const Platform::DataSnapshot& users, const std::string& userId);

    std::optional<Platform::DatabaseReference> _users;
    Platform::ValueChangedHandler _handler;
    std::unordered_map<std::string, std::optional<Schema::User>> _profiles;
    std::vector<Waiter> _waiting;
    bool _read { false };
    bool _failed { false };
};

}
