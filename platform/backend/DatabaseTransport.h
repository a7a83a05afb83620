#pragma once
// What a transport does for the realtime tree. Every call returns at once; tasks
// complete and subscription calls arrive on the transport's own threads, never on
// the main thread. The client library (DatabaseCore) turns subscription changes
// into value and child-added events and posts them to the main thread.
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/DatabaseError.h"
#include "platform/backend/DatabaseValue.h"
#include "platform/backend/LiveWindow.h"
#include "platform/backend/QueryParams.h"
#include "platform/core/Task.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// A subscription's news: its copy of the location, already patched, and what the
// patch changed.
struct WindowChange {
    std::shared_ptr<const LiveWindow> window;
    // The changed paths, relative to the location; empty when `everything` is set.
    std::vector<std::string> paths;
    // Any part may have changed: the first window, a reconnection, a write above.
    bool everything { false };
};

class DatabaseTransport {
public:
    // Receives the subscription's window first at once and then after every write
    // that changed it; or an error, after which nothing more comes. Calls for one
    // subscription never overlap and keep the order of the writes.
    using WindowSink = std::function<void(const WindowChange* change, const DatabaseError* error)>;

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
