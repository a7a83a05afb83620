#pragma once
// The open event streams of a store, grouped by location (a path and a query).
//
// It lives on the store's thread: a stream is opened there, so its first `put`
// and every later event come in commit order with nothing missed or repeated. Each
// write's event is encoded once per location and the same bytes go to every stream
// there. A plain location gets `put`/`patch` events of exactly what the write
// changed; a query location gets the same while the window keeps its children
// (see WindowTracker), and a `put` of its whole window when a child entered or
// left it. A stream whose account can no longer read its location ends with
// `cancel` "Permission denied".
#include "platform/backend/QueryParams.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/json/Json.h"
#include "server/WindowTracker.h"
#include "server/http/ServerExchange.h"
#include "server/realtime/ListenQuery.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class EmbeddedStore;
class MemoryTree;
}

namespace Server {

class IdTokens;

class StreamHub {
public:
    // `tokens` tells which accounts were deleted: their streams end.
    StreamHub(std::shared_ptr<Platform::EmbeddedStore> store, const IdTokens& tokens);
    StreamHub(const StreamHub&) = delete;
    StreamHub& operator=(const StreamHub&) = delete;

    void Open(std::string path, Platform::QueryParams params, std::string userId, std::shared_ptr<EventSink> sink);
    // Ends every stream with `cancel` and the reason; `done` runs on the store's
    // thread once the events are handed to the connections.
    void CancelAll(std::string reason, std::function<void()> done);

    static std::string EncodeEvent(std::string_view name, std::string_view path, const Platform::Json& data);

    // Store's thread: the streams' part of every committed write (the server makes
    // it part of the store's write observer).
    std::function<void()> OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write);

private:
    struct Stream {
        std::string userId;
        std::shared_ptr<EventSink> sink;
    };
    struct Location {
        std::string path;
        Platform::QueryParams params;
        bool isQuery { false };
        // How a query location judges writes, and what it keeps of its window.
        std::optional<ListenQuery> tracked;
        ListenQuery::Members members;
        std::vector<Stream> streams;
    };
    struct Delivery {
        std::shared_ptr<const std::string> event;
        std::vector<std::shared_ptr<EventSink>> sinks;
        bool last { false };
    };

    static std::shared_ptr<const std::string> EventFor(const Platform::MemoryTree& tree, Location& location,
        const Platform::EmbeddedStore::AppliedWrite& write, WindowTracker::Rankings& rankings);
    // The window of a query location now, and its members kept.
    static std::shared_ptr<const Platform::Json> Cut(const Platform::MemoryTree& tree, Location& location);
    void DropRefusedStreams(const Platform::MemoryTree& tree, std::vector<Delivery>& deliveries);

    std::shared_ptr<Platform::EmbeddedStore> _store;
    const IdTokens& _tokens;
    // Store thread only.
    std::map<std::string, Location> _locations;
};

}
