#pragma once
// Tiles kept on disk between runs, so the map works without a network where it was
// seen before. One file per tile in the folder; when the files pass the size limit,
// the least recently used go first (a file's modification time records its last
// use, so the order survives restarts).
//
// A tile stays fresh for as long as its server said, but at least a week, as public
// tile servers ask. Stale tiles are kept: the fetcher asks the server whether they
// still hold and shows them meanwhile, or for good when there is no network.
//
// Safe to use from several threads at once.
#include "platform/map/TileKey.h"
#include "platform/map/TileRecord.h"
#include "platform/net/HttpHeaders.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace Platform {

class TileSource;

class TileDiskCache {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::uint64_t defaultByteLimit { 50 * 1024 * 1024 };
    static constexpr std::chrono::seconds defaultMinimumLifetime { std::chrono::hours(24 * 7) };

    struct Options {
        std::filesystem::path folder {};
        std::uint64_t byteLimit { defaultByteLimit };
        std::chrono::seconds minimumLifetime { defaultMinimumLifetime };
        // The wall clock; tests move it.
        std::function<Clock::time_point()> now {};
    };

    // Reads the folder's index of files; the folder is created on the first store.
    explicit TileDiskCache(Options options);
    TileDiskCache(const TileDiskCache&) = delete;
    TileDiskCache& operator=(const TileDiskCache&) = delete;

    // The user's cache folder for this source: <cache>/tiles/<source>.
    static std::filesystem::path DefaultFolder(const TileSource& source);

    // The tile, fresh or stale, now the most recently used. A file that cannot be
    // read back is removed.
    std::optional<TileRecord> Load(const TileKey& key);
    // Writes the tile (replacing the file at once, never half) and then removes the
    // least recently used files beyond the limit. False when it could not be written.
    bool Store(const TileKey& key, const TileRecord& record);
    bool Contains(const TileKey& key) const;
    void Remove(const TileKey& key);

    // When a response with these headers stops being fresh.
    Clock::time_point ExpiryFor(const HttpHeaders& headers) const;
    Clock::time_point Now() const;

    std::uint64_t ByteSize() const;
    std::size_t Count() const;
    const std::filesystem::path& Folder() const { return _options.folder; }

private:
    struct Slot {
        TileKey key;
        std::uint64_t size { 0 };
    };
    using Order = std::list<Slot>;

    std::filesystem::path PathOf(const TileKey& key) const;
    void Scan();
    void Touch(const TileKey& key, std::uint64_t size);
    void Forget(const TileKey& key);
    void EvictBeyondLimit();

    Options _options;
    mutable std::mutex _mutex;
    bool _folderReady { false };
    std::uint64_t _byteSize { 0 };
    // Most recently used first.
    Order _order;
    std::unordered_map<TileKey, Order::iterator, TileKeyHash> _index;
};

}
