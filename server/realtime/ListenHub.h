#pragma once
// The listens of every realtime connection, grouped by location (a path and a
// query), on the store's thread like the event streams: a listen starts with the
// location's data and then hears every committed write that changes it, in commit
// order and before the writer's acknowledgement goes out.
//
// A location whose query loads all data hears each write as it was made: "d" with
// the value written (or, for a write above it, the value it left there) and "m"
// with the locations an update changed below it. A location with bounds or a limit
// keeps only the members of its window (see WindowTracker): its listeners hear the
// write itself (tagged) while the window keeps its children, and the whole window
// again only when a child entered or left it. A frame is encoded once per location and shared by its listeners (a
// tagged one per tag).
#include "platform/backend/embedded/EmbeddedStore.h"
#include "server/WindowTracker.h"
#include "server/realtime/ListenQuery.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class MemoryTree;
}

namespace Server {

class RealtimeSession;

class ListenHub {
public:
    struct Listener {
        std::shared_ptr<RealtimeSession> session;
        std::optional<std::int64_t> tag;
        // The query as the client sent it, named again when the listen is revoked.
        Platform::Json query;
    };

    // Sends the location's data to the listener and keeps it told; a listen of the
    // same session and tag at that location is replaced. True when it is a new one.
    bool Add(const Platform::MemoryTree& tree, const std::string& path, const ListenQuery& query, Listener listener);
    // True when there was such a listen.
    bool Remove(const RealtimeSession* session, const std::string& path, const ListenQuery& query, std::optional<std::int64_t> tag);
    void RemoveAll(const RealtimeSession* session);
    // Revokes the listens (of one session, or of all when null) whose account may no
    // longer read them.
    void Recheck(const Platform::MemoryTree& tree, const RealtimeSession* session);

    // The write observer's part for the listens: what to send once the write committed.
    std::function<void()> OnWrite(const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write);

private:
    struct Location {
        std::string path;
        ListenQuery query;
        // The window a query with bounds or a limit last sent.
        ListenQuery::Members members;
        std::vector<Listener> listeners;
    };
    struct Delivery {
        std::shared_ptr<RealtimeSession> session;
        std::shared_ptr<const std::string> frame;
    };

    static std::string KeyOf(const std::string& path, const ListenQuery& query) { return path + '\n' + query.Identity(); }
    // What a write changed at a location that loads all data: an action, the path
    // it applies at and its data as JSON text; no action when it changed nothing there.
    struct Change {
        char action { 0 };
        std::string path;
        std::string data;
    };
    static Change IncrementalChange(const Platform::MemoryTree& tree, const std::string& path, const Platform::EmbeddedStore::AppliedWrite& write);
    using Rankings = WindowTracker::Rankings;
    static Change WindowChange(Location& location, const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write, Rankings& rankings);
    static Change ChildChange(const Platform::MemoryTree& tree, const std::string& childPath, const Platform::EmbeddedStore::AppliedWrite& write);
    void Deliver(Location& location, const Platform::MemoryTree& tree, const Platform::EmbeddedStore::AppliedWrite& write, Rankings& rankings,
        std::vector<Delivery>& deliveries);
    std::vector<Delivery> Revoke(const Platform::MemoryTree& tree, const RealtimeSession* session);

    std::map<std::string, Location> _locations;
    // Counts the writes heard, so that the last window sent by a new listen is sent
    // again, not cut and encoded again, to the next one that sees the same children
    // of the same tree (many listens with other limits over one small location).
    std::uint64_t _writesHeard { 0 };
    struct SentWindow {
        std::uint64_t writesHeard { 0 };
        std::string path;
        bool whole { false };
        std::vector<std::string> keys;
        std::string text;
    };
    std::optional<SentWindow> _lastSent;
    const std::string& FirstWindowText(const Platform::MemoryTree& tree, const std::string& path, const ListenQuery& query, ListenQuery::Members& members);
};

}
