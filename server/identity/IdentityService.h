#pragma once
// The identity service over REST: POST "/v1/accounts:<method>" (signUp,
// signInWithPassword, sendOobCode, resetPassword, lookup, update, delete) and "/v1/token", also under the
// "/identitytoolkit.googleapis.com" and "/securetoken.googleapis.com" prefixes that
// other client libraries use against a local service. The `key=` field is accepted
// and not checked: it names a project, it is no secret.
//
// Two calls of this server alone serve administrators (a caller whose profile
// `users/{uid}/type` is 1, judged as AccessRules judges the tree's requests), under
// "/quorvane/v1/accounts:" where no other service has calls: "findByEmail"
// (`idToken`, `email`: the account's `localId`, `email`, `displayName`, `disabled`)
// and "setPassword" (`idToken`, `localId`, `password`: the account gets the password
// and its sessions end; answers `localId`). Any other caller is refused with 401
// and the code PERMISSION_DENIED.
//
// The calls run on pools of their own, never on the connections' threads. Password
// hashing is slow on purpose, so the calls that hash run on one pool, after a place
// in the HashingQueue and any slow-down of the SignInGuard (waited out on a timer,
// not by a worker), and every other call (token refresh, lookup) on another, where
// it never waits behind hashing.
//
// A signUp without e-mail and password makes an anonymous account (unless turned
// off), a limited number per address. `delete` removes the caller's account, its
// sessions and its profile `users/{uid}`, and refuses its ID tokens from then on,
// also after a restart; what it wrote elsewhere stays. The last administrator cannot
// be deleted.
#include "server/http/ServerExchange.h"
#include "server/identity/CallLimit.h"
#include "server/identity/HashingQueue.h"
#include "server/identity/SignInGuard.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Platform {
class EmbeddedAccounts;
class EmbeddedStore;
}

namespace Server {

class IdTokens;
struct RequestTarget;

class IdentityService {
public:
    struct Policy {
        bool anonymous { true };
        // Anonymous sign-ups one address may make within ten minutes.
        int anonymousPerAddress { 20 };
    };

    // Slow-downs wait on timers of `timers`.
    IdentityService(std::shared_ptr<Platform::EmbeddedAccounts> accounts, std::shared_ptr<Platform::EmbeddedStore> store, IdTokens& tokens,
        boost::asio::any_io_executor timers, Policy policy, SignInGuard::Policy guessing = {}, HashingQueue::Shares hashing = {});
    ~IdentityService();

    // The identity method a path names ("signUp", "token", "quorvane:setPassword"),
    // or empty.
    static std::string MethodOf(std::string_view path);
    void Handle(const ServerRequest& request, std::string method, std::shared_ptr<Exchange> exchange);
    // Waits for the calls in progress.
    void Stop();

private:
    static bool Hashes(const ServerRequest& request, const std::string& method);
    void RunHashing(ServerRequest request, std::string method, std::shared_ptr<Exchange> exchange);
    ServerResponse Run(const ServerRequest& request, const std::string& method);
    ServerResponse RunForAdministrator(const std::string& method, const nlohmann::json& body, const std::string& callerId);
    // Whether the account's profile makes it an administrator; false when the store
    // does not answer in time.
    bool IsAdministrator(const std::string& userId) const;
    ServerResponse SignUpAnonymously(const ServerRequest& request);
    ServerResponse Delete(const std::string& userId);

    std::shared_ptr<Platform::EmbeddedAccounts> _accounts;
    std::shared_ptr<Platform::EmbeddedStore> _store;
    IdTokens& _tokens;
    Policy _policy;
    CallLimit _anonymousSignUps;
    std::mutex _deleting;
    boost::asio::any_io_executor _timers;
    SignInGuard _guard;
    std::shared_ptr<HashingQueue> _hashingQueue;
    // Password-reset requests, which anyone may send: per address and per e-mail.
    CallLimit _resetsPerAddress { 5, std::chrono::minutes(15) };
    CallLimit _resetsPerAccount { 3, std::chrono::hours(1) };
    std::atomic<bool> _stopping { false };
    boost::asio::thread_pool _pool { 4 };
    boost::asio::thread_pool _hashingPool { 2 };
};

}
