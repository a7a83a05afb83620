#pragma once
// The map fields of the records (members, zones and waypoints of a match, the data
// of a notification): text keys, kept in the order the entries were added, so that
// going through a map filled from a snapshot follows the snapshot's order.
//
// Entries are key/value pairs in one vector: iterating is a walk over contiguous
// memory, and `for (auto& [id, member] : match.members)` works. Finding a key is a
// linear search, fine for a look-up now and then (a tapped row, a role change);
// code that needs many look-ups in one pass should walk the map instead.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ZELK::Schema {

template <class T>
class RecordMap {
public:
    using Entry = std::pair<std::string, T>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // Sets the value under key: in place when the key is present, else at the end.
    T& Set(std::string key, T value)
    {
        if (T* existing = Find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        return Append(std::move(key), std::move(value));
    }

    // Adds an entry at the end without looking for the key first. Only for keys that
    // are known to be new, such as the keys of one JSON object filled in one pass.
    T& Append(std::string key, T value) { return _entries.emplace_back(std::move(key), std::move(value)).second; }

    T* Find(std::string_view key)
    {
        auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& entry) { return entry.first == key; });
        return found == _entries.end() ? nullptr : &found->second;
    }
    const T* Find(std::string_view key) const { return const_cast<RecordMap*>(this)->Find(key); }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    bool Remove(std::string_view key)
    {
        auto found = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& entry) { return entry.first == key; });
        if (found == _entries.end())
            return false;
        _entries.erase(found);
        return true;
    }

    // For maps kept in an order of their own (the live match keeps its maps by key).
    iterator Insert(const_iterator position, std::string key, T value) { return _entries.emplace(position, std::move(key), std::move(value)); }
    iterator Erase(const_iterator position) { return _entries.erase(position); }

    void Clear() { _entries.clear(); }
    void Reserve(std::size_t count) { _entries.reserve(count); }
    std::size_t Size() const { return _entries.size(); }
    bool Empty() const { return _entries.empty(); }

    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    friend bool operator==(const RecordMap&, const RecordMap&) = default;

private:
    std::vector<Entry> _entries;
};

}
