#pragma once
// The identity service of an embedded store: e-mail and password accounts kept in
// the store's own file.
//
// E-mails are unique regardless of case; passwords (6 characters or more) are kept
// only as argon2id hashes (19 MiB, 2 passes) and checked in constant time. A wrong
// e-mail and a wrong password give the same answer, INVALID_LOGIN_CREDENTIALS, after
// the same work. Repeated failures for one address are slowed down and then refused
// with TOO_MANY_ATTEMPTS_TRY_LATER for a while. Password-reset requests for known
// addresses go to an outbox that the admin tool shows; unknown addresses succeed
// without a trace. The calls that hash a password (sign-in, sign-up, a new
// password) run on a thread of their own and the others (refresh, lookup, reset
// requests) on another, so the store's thread never waits for hashing and a token
// refresh never waits behind it.
#include "platform/backend/AuthTransport.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class EmbeddedStore;
class WorkerThread;

class EmbeddedAccounts : public AuthTransport {
public:
    static constexpr unsigned long long PasswordPasses = 2;
    static constexpr std::size_t PasswordMemoryBytes = 19u * 1024 * 1024;
    static constexpr int MinimumPasswordCharacters = 6;
    // The password-reset outbox keeps the newest requests.
    static constexpr std::size_t MaxOutboxEntries = 1000;

    struct LoginPolicy {
        // Failures of one address before each further attempt waits.
        int slowAfter { 3 };
        // Failures of one address that lock it.
        int refuseAfter { 10 };
        std::chrono::milliseconds delayStep { 250 };
        std::chrono::milliseconds maximumDelay { std::chrono::seconds(2) };
        // Failures older than this are forgotten.
        std::chrono::milliseconds failureWindow { std::chrono::minutes(15) };
        std::chrono::milliseconds lockout { std::chrono::minutes(15) };
    };

    struct Account {
        std::string id;
        std::string email;
        std::string displayName;
        bool disabled { false };
        std::int64_t createdAt { 0 };
        std::int64_t lastLoginAt { 0 };
    };

    struct OutboxEntry {
        std::int64_t id { 0 };
        std::string kind;
        std::string email;
        std::int64_t createdAt { 0 };
    };

    explicit EmbeddedAccounts(std::shared_ptr<EmbeddedStore> store);
    ~EmbeddedAccounts() override;
    EmbeddedAccounts(const EmbeddedAccounts&) = delete;
    EmbeddedAccounts& operator=(const EmbeddedAccounts&) = delete;

    Task<AuthSession> SignIn(std::string email, std::string password) override;
    Task<AuthSession> SignUp(std::string email, std::string password) override;
    Task<AuthSession> Refresh(std::string refreshToken) override;
    Task<AuthUser> Lookup(AuthSession session) override;
    Task<AuthSession> UpdateDisplayName(AuthSession session, std::string displayName) override;
    Task<> SendPasswordReset(std::string email) override;
    void SignOut(AuthSession session) override;

    // For the admin tool: an account with a display name, without a session.
    Task<AuthUser> CreateAccount(std::string email, std::string password, std::string displayName);
    Task<std::vector<Account>> ListAccounts();
    Task<std::vector<OutboxEntry>> Outbox();

    // For a server that names callers by tokens of its own: the account of an id
    // (USER_NOT_FOUND when there is none), and changes made to it.
    Task<Account> FindAccount(std::string accountId);
    // The account of an e-mail address, compared as sign-in compares it.
    Task<Account> FindAccountByEmail(std::string email);
    Task<AuthUser> SetDisplayName(std::string accountId, std::string displayName);
    // Changes the password and ends every session of the account.
    Task<> SetPassword(std::string accountId, std::string password);

    void SetLoginPolicy(LoginPolicy policy);

    // The checks of an e-mail address, a password and a display name; an AuthErrors
    // code or empty.
    static std::string EmailProblem(const std::string& email);
    static std::string PasswordProblem(const std::string& password);
    static std::string DisplayNameProblem(const std::string& displayName);

private:
    struct Core;

    std::shared_ptr<Core> _core;
    std::unique_ptr<WorkerThread> _worker;
    std::unique_ptr<WorkerThread> _hashing;
};

}
