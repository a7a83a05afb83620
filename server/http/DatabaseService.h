#pragma once
// The realtime tree over REST: GET, PUT, PATCH, POST and DELETE at
// "/<path>.json", and event streams for GET with "Accept: text/event-stream".
// Every request needs a valid ID token (`auth=`), and the access rules judge it on
// the store's thread, against the tree the request meets.
//
// ETags are the SDKs' value hashes (SdkHash), "null_etag" for an absent value. A
// POST with X-HTTP-Method-Override (header or query field) is the method named
// there, and is judged as that method.
#include "server/http/ServerExchange.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <string>

namespace Platform {
class EmbeddedStore;
}

namespace Server {

class IdTokens;
class StreamHub;
struct RequestTarget;

class DatabaseService {
public:
    DatabaseService(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens, StreamHub& hub, boost::asio::any_io_executor executor);

    // `target.path` ends with ".json".
    void Handle(const ServerRequest& request, const RequestTarget& target, std::shared_ptr<Exchange> exchange);

private:
    struct Caller {
        std::string userId;
        std::int64_t expiresAt { 0 };
    };
    bool Authenticate(const ServerRequest& request, const RequestTarget& target, Caller& caller, Exchange& exchange) const;
    void Read(const ServerRequest& request, std::string path, const struct DatabaseQuery& query, Caller caller, std::shared_ptr<Exchange> exchange);
    void Write(const ServerRequest& request, const std::string& method, std::string path, const DatabaseQuery& query, Caller caller,
        std::shared_ptr<Exchange> exchange);

    std::shared_ptr<Platform::EmbeddedStore> _store;
    const IdTokens& _tokens;
    StreamHub& _hub;
    boost::asio::any_io_executor _executor;
};

}
