#pragma once
// What a transport does for the realtime tree. Every call returns at once; tasks
// complete and subscription calls arrive on the transport's own threads, never on
// the main thread. The client library (DatabaseCore) turns subscription windows
// into value and child-added events and posts them to the main thread.
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/DatabaseError.h"
#include "platform/backend/DatabaseValue.h"
#include "platform/backend/QueryParams.h"
#include "platform/core/Task.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

class DatabaseTransport {
public:
    // Receives the content of a subscribed location, children in the query's order
    // (nullptr when the location is empty), first at once and then whenever it may
    // have changed; or an error, after which nothing more comes. Calls for one
    // subscription never overlap and keep the order of the writes.
    using WindowSink = std::function<void(std::shared_ptr<const Json> window, const DatabaseError* error)>;

    virtual ~DatabaseTransport() = default;

    // Paths are slash-separated, without leading or trailing slash, already
    // checked against the key rules; the query is valid.
    virtual Task<DataSnapshot> Get(std::string path, QueryParams params) = 0;
    // An empty text or "null" removes the node. The transport checks the JSON and
    // the tree rules.
    virtual Task<> Set(std::string path, std::string jsonText) = 0;
    // Paths of the update are relative to `path`.
    virtual Task<> Update(std::string path, DatabaseUpdate updates) = 0;

    virtual std::uint64_t Subscribe(std::string path, QueryParams params, WindowSink sink) = 0;
    // After it returns, the sink is not called again.
    virtual void Unsubscribe(std::uint64_t subscription) = 0;
};

}
