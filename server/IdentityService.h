#pragma once
// The identity service over REST: POST "/v1/accounts:<method>" (signUp,
// signInWithPassword, sendOobCode, lookup, update) and "/v1/token", also under the
// "/identitytoolkit.googleapis.com" and "/securetoken.googleapis.com" prefixes that
// other client libraries use against a local service. The `key=` field is accepted
// and not checked: it names a project, it is no secret.
//
// Password hashing is slow on purpose, so the calls run on a small pool of their
// own and never on the connections' threads.
#include "server/ServerExchange.h"

#include <boost/asio/thread_pool.hpp>

#include <memory>
#include <string>

namespace Platform {
class EmbeddedAccounts;
}

namespace Server {

class IdTokens;
struct RequestTarget;

class IdentityService {
public:
    IdentityService(std::shared_ptr<Platform::EmbeddedAccounts> accounts, const IdTokens& tokens);
    ~IdentityService();

    // The identity method a path names ("signUp", "token"), or empty.
    static std::string MethodOf(std::string_view path);
    void Handle(const ServerRequest& request, std::string method, std::shared_ptr<Exchange> exchange);
    // Waits for the calls in progress.
    void Stop();

private:
    ServerResponse Run(const ServerRequest& request, const std::string& method);

    std::shared_ptr<Platform::EmbeddedAccounts> _accounts;
    const IdTokens& _tokens;
    boost::asio::thread_pool _pool { 2 };
};

}
