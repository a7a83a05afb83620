#pragma once
// Brings map tiles into the memory cache: from the disk cache when it has them fresh,
// otherwise from the tile server, on threads of its own. Results are handed over on
// the main thread (through the main-thread queue), where onTileReady tells the map to
// draw again.
//
// Rules it keeps, as public tile servers ask of their clients:
// - at most two downloads at a time, one request per tile however often it is asked
//   for, and only the tiles the map asks for (no prefetching of areas around them);
//   KeepOnly drops queued tiles the view has left;
// - our own User-Agent naming the application and version;
// - the server's expiry, at least a week; stale tiles are revalidated.
//
// A failed tile never holds up anything: the map keeps drawing its background where
// the tile is missing, the tile is tried again only after retryAfter, and failures
// are logged once per tile source, not per tile.
#include "platform/core/MainThreadQueue.h"
#include "platform/map/TileCache.h"
#include "platform/map/TileKey.h"
#include "platform/map/TileSource.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Platform {

class TileDiskCache;

class TileFetcher {
public:
    struct Options {
        int maxDownloads { 2 };
        std::chrono::milliseconds timeout { std::chrono::seconds(20) };
        std::chrono::milliseconds connectTimeout { std::chrono::seconds(8) };
        std::chrono::milliseconds retryAfter { std::chrono::seconds(30) };
        // Where results go; the frame loop's queue unless a test drains its own.
        MainThreadQueue* mainQueue { nullptr };
        // A map area saved for offline use (tile folder z/x/y.png), looked in first;
        // its tiles never expire. None when empty.
        std::filesystem::path savedArea {};
    };

    // The memory cache must outlive the fetcher; the disk cache may be null.
    TileFetcher(TileSource source, TileCache& memory, std::shared_ptr<TileDiskCache> disk);
    TileFetcher(TileSource source, TileCache& memory, std::shared_ptr<TileDiskCache> disk, Options options);
    ~TileFetcher();
    TileFetcher(const TileFetcher&) = delete;
    TileFetcher& operator=(const TileFetcher&) = delete;

    // Main thread. The tile as memory holds it now (null when it holds none) and,
    // when it is missing or stale, its fetch queued, unless that is already under way
    // or failed less than retryAfter ago.
    const TileCache::Entry* Request(const TileKey& key);
    // Main thread. Queued tiles that are not in the list are not fetched; those
    // already downloading finish.
    void KeepOnly(const std::vector<TileKey>& visible);

    // Main thread, when a tile has come into the memory cache (also a stale one kept
    // because the server could not be asked).
    std::function<void(const TileKey& key)> onTileReady;
    // Main thread, when a tile could not be had at all.
    std::function<void(const TileKey& key)> onTileFailed;

    const TileSource& Source() const { return _source; }
    // Tiles asked for and not handed over yet.
    std::size_t Pending() const { return _inFlight.size(); }
    // Whether the latest tile handed over came without the server (it failed, or
    // a stale copy stood in for it): the network or the server is not there.
    bool LastFetchFailed() const { return _lastFetchFailed; }

private:
    struct Worker;
    struct Result;

    void Deliver(Result result);

    TileSource _source;
    TileCache& _memory;
    std::shared_ptr<TileDiskCache> _disk;
    Options _options;
    std::shared_ptr<Worker> _worker;
    std::shared_ptr<bool> _alive;
    std::unordered_set<TileKey, TileKeyHash> _inFlight;
    bool _lastFetchFailed { false };
    std::unordered_map<TileKey, std::chrono::steady_clock::time_point, TileKeyHash> _failedUntil;
};

}
