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
// Password hashing is slow on purpose, so the calls run on a small pool of their
// own and never on the connections' threads.
//
// A signUp without e-mail and password makes an anonymous account (unless turned
// off), a limited number per address. `delete` removes the caller's account, its
// sessions and its profile `users/{uid}`, and refuses its ID tokens from then on,
// also after a restart; what it wrote elsewhere stays. The last administrator cannot
// be deleted.
#include "server/AddressQuota.h"
#include "server/ServerExchange.h"

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json_fwd.hpp>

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
        std::size_t anonymousPerAddress { 20 };
    };

    IdentityService(std::shared_ptr<Platform::EmbeddedAccounts> accounts, std::shared_ptr<Platform::EmbeddedStore> store, IdTokens& tokens, Policy policy);
    ~IdentityService();

    // The identity method a path names ("signUp", "token", "quorvane:setPassword"),
    // or empty.
    static std::string MethodOf(std::string_view path);
    void Handle(const ServerRequest& request, std::string method, std::shared_ptr<Exchange> exchange);
    // Waits for the calls in progress.
    void Stop();

private:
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
    AddressQuota _anonymousSignUps;
    std::mutex _deleting;
    boost::asio::thread_pool _pool { 2 };
};

}
