#pragma once
// The tiles held in memory, on the main thread: the image bytes as the server sent
// them (PNG), when they stop being fresh, and whatever the map component attached
// (its decoded texture). Least recently used tiles leave first once the bytes and
// attachments together pass the limit; the tile used last always stays.
//
// Not thread-safe: the tile fetcher hands its results over on the main thread.
#include "platform/map/TileAttachment.h"
#include "platform/map/TileKey.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace Platform {

class TileCache {
public:
    using Clock = std::chrono::system_clock;
    static constexpr std::size_t defaultByteLimit { 64 * 1024 * 1024 };

    struct Entry {
        std::shared_ptr<const std::string> bytes {};
        Clock::time_point expires {};
        std::shared_ptr<TileAttachment> attachment {};
        // From a map area saved for offline use: it never expires.
        bool saved { false };

        bool IsFresh(Clock::time_point now) const { return now < expires; }
    };

    explicit TileCache(std::size_t byteLimit = defaultByteLimit)
        : _byteLimit(byteLimit) { }

    // The tile, now the most recently used; null when it is not in memory. The
    // pointer is valid until the cache next changes.
    const Entry* Find(const TileKey& key);
    bool Contains(const TileKey& key) const { return _index.contains(key); }
    // Different bytes replace the old ones and drop their attachment; the same bytes
    // (a tile the server confirmed) keep it and take the new expiry.
    void Put(const TileKey& key, std::shared_ptr<const std::string> bytes, Clock::time_point expires, bool saved = false);
    // Only a tile in memory takes an attachment; false otherwise.
    bool Attach(const TileKey& key, std::shared_ptr<TileAttachment> attachment);
    void Remove(const TileKey& key);
    void Clear();

    std::size_t ByteSize() const { return _byteSize; }
    std::size_t Count() const { return _index.size(); }
    std::size_t ByteLimit() const { return _byteLimit; }

private:
    struct Slot {
        TileKey key;
        Entry entry;
        std::size_t size { 0 };
    };
    using Order = std::list<Slot>;

    static std::size_t SizeOf(const Entry& entry);
    void Resize(Slot& slot);
    void Evict();

    std::size_t _byteLimit;
    std::size_t _byteSize { 0 };
    // Most recently used first.
    Order _order;
    std::unordered_map<TileKey, Order::iterator, TileKeyHash> _index;
};

}
