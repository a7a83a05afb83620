/*
 * Keeps tiles in a list ordered by last use and a map from key to list position, so finding,
 * reordering and evicting need no search. Splicing moves a slot without invalidating its iterator,
 * so the map stays right. A changed entry goes through Resize before Evict, which trusts the byte
 * total.
 */
#include "platform/map/TileCache.h"

namespace Platform {

std::size_t TileCache::SizeOf(const Entry& entry)
{
    return (entry.bytes ? entry.bytes->size() : 0) + (entry.attachment ? entry.attachment->ByteSize() : 0);
}

void TileCache::Resize(Slot& slot)
{
    // The slot's former size leaves the total first: with 100 in total, a slot growing from 30 to
    // 50 gives 120.
    _byteSize -= slot.size;
    slot.size = SizeOf(slot.entry);
    _byteSize += slot.size;
}

const TileCache::Entry* TileCache::Find(const TileKey& key)
{
    auto found = _index.find(key);
    if (found == _index.end())
        return nullptr;
    _order.splice(_order.begin(), _order, found->second);
    return &found->second->entry;
}

void TileCache::Put(const TileKey& key, std::shared_ptr<const std::string> bytes, Clock::time_point expires, bool saved)
{
    auto found = _index.find(key);
    if (found == _index.end()) {
        // Size 0, so that Resize has nothing to subtract for a new slot.
        _order.push_front({ key, {}, 0 });
        found = _index.emplace(key, _order.begin()).first;
    } else {
        _order.splice(_order.begin(), _order, found->second);
    }
    Slot& slot = *found->second;
    // A revalidated tile comes back with the same bytes; its decoded picture still holds.
    bool sameBytes = slot.entry.bytes && bytes && (slot.entry.bytes == bytes || *slot.entry.bytes == *bytes);
    slot.entry = { std::move(bytes), expires, sameBytes ? std::move(slot.entry.attachment) : nullptr, saved };
    Resize(slot);
    Evict();
}

bool TileCache::Attach(const TileKey& key, std::shared_ptr<TileAttachment> attachment)
{
    auto found = _index.find(key);
    if (found == _index.end())
        return false;
    _order.splice(_order.begin(), _order, found->second);
    found->second->entry.attachment = std::move(attachment);
    Resize(*found->second);
    Evict();
    return true;
}

void TileCache::Remove(const TileKey& key)
{
    auto found = _index.find(key);
    if (found == _index.end())
        return;
    _byteSize -= found->second->size;
    _order.erase(found->second);
    _index.erase(found);
}

void TileCache::Clear()
{
    _index.clear();
    _order.clear();
    _byteSize = 0;
}

void TileCache::Evict()
{
    // With a limit of 100 and sizes 60, 50, 40 from front to back, 40 and 50 go. A single tile
    // above the limit stays.
    while (_byteSize > _byteLimit && _order.size() > 1) {
        Slot& last = _order.back();
        _byteSize -= last.size;
        _index.erase(last.key);
        _order.pop_back();
    }
}

}
