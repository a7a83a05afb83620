#pragma once
// What a transport does for the identity service. Every call returns at once and
// completes on the transport's own thread. Failures carry a code of AuthErrors and
// its message.
#include "platform/backend/AuthUser.h"
#include "platform/core/Task.h"

#include <functional>
#include <string>

namespace Platform {

// A signed-in account as the transport returns it. The tokens are secrets: never
// logged.
struct AuthSession {
    AuthUser user;
    std::string idToken;
    std::string refreshToken;
};

class AuthTransport {
public:
    virtual ~AuthTransport() = default;

    virtual Task<AuthSession> SignIn(std::string email, std::string password) = 0;
    virtual Task<AuthSession> SignUp(std::string email, std::string password) = 0;
    // Exchanges a refresh token for a fresh session (restoring a persisted sign-in).
    virtual Task<AuthSession> Refresh(std::string refreshToken) = 0;
    // The account as the service knows it now.
    virtual Task<AuthUser> Lookup(AuthSession session) = 0;
    virtual Task<AuthSession> UpdateDisplayName(AuthSession session, std::string displayName) = 0;
    virtual Task<> SendPasswordReset(std::string email) = 0;
    // Ends the session on the service side when the transport keeps sessions; the
    // client forgets it either way.
    virtual void SignOut(AuthSession session) { }

    // The session the client holds now (restored, adopted, updated), or nullptr after
    // a sign-out; a transport whose tree requests carry the account's token uses it.
    virtual void SessionChanged(const AuthSession* session) { }
    // Called (on any library thread) with a session whose tokens the transport
    // refreshed by itself, so that the client keeps and saves the latest ones.
    using SessionRefreshedHandler = std::function<void(const AuthSession& session)>;
    virtual void SetSessionRefreshedHandler(SessionRefreshedHandler handler) { }
};

}
