#pragma once
// The identity service over REST. Calls run in order on a thread of this transport,
// which keeps its connection to the service open between them. Every session the
// service hands out goes to the token source that the tree transport reads.
#include "platform/backend/AuthTransport.h"

#include <memory>

namespace Platform {

class RestIdentity;
class RestTokenSource;
class WorkerThread;
class HttpTransfer;

class RestAuthTransport : public AuthTransport {
public:
    RestAuthTransport(std::shared_ptr<const RestIdentity> identity, std::shared_ptr<RestTokenSource> tokens);
    ~RestAuthTransport() override;

    Task<AuthSession> SignIn(std::string email, std::string password) override;
    Task<AuthSession> SignUp(std::string email, std::string password) override;
    Task<AuthSession> Refresh(std::string refreshToken) override;
    Task<AuthUser> Lookup(AuthSession session) override;
    Task<AuthSession> UpdateDisplayName(AuthSession session, std::string displayName) override;
    Task<> SendPasswordReset(std::string email) override;
    void SessionChanged(const AuthSession* session) override;
    void SetSessionRefreshedHandler(SessionRefreshedHandler handler) override;

private:
    // The ID token to send for `session`: the token source's when it holds that
    // account (it refreshes a token about to expire), else the session's own.
    std::string TokenFor(const AuthSession& session);

    std::shared_ptr<const RestIdentity> _identity;
    std::shared_ptr<RestTokenSource> _tokens;
    // Used only on the worker's thread.
    std::unique_ptr<HttpTransfer> _transfer;
    std::unique_ptr<WorkerThread> _worker;
};

}
