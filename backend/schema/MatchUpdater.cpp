#include "backend/schema/MatchUpdater.h"

#include "backend/schema/DatabasePaths.h"
#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/json/RecordSerializer.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ZELK::Schema {

namespace {

using Platform::Json;

// A map's children are plain records: an object of non-empty objects (or absent).
bool HoldsRecords(const Json& node, std::string_view key)
{
    auto found = node.find(key);
    if (found == node.end())
        return true;
    if (!found->is_object())
        return false;
    return std::all_of(found->begin(), found->end(), [](const Json& child) { return child.is_object() && !child.empty(); });
}

void AddOnce(std::vector<std::string>& ids, std::string_view id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.emplace_back(id);
}

// Reads the record `key` of node[mapKey] into `map` at its place by key, or takes it
// out when it is gone. False when the child is not a plain record.
template <class Record>
bool ReadRecord(const Json& node, std::string_view mapKey, const std::string& key, RecordMap<Record>& map)
{
    auto children = node.find(mapKey);
    const Json* child = nullptr;
    if (children != node.end()) {
        if (!children->is_object())
            return false;
        auto found = children->find(key);
        if (found != children->end())
            child = &*found;
    }
    auto position = std::lower_bound(map.begin(), map.end(), key,
        [](const auto& entry, const std::string& wanted) { return Platform::QueryOrdering::KeyLess(entry.first, wanted); });
    bool present = position != map.end() && position->first == key;
    if (!child) {
        if (present)
            map.Erase(position);
        return true;
    }
    if (!child->is_object() || child->empty())
        return false;
    Record record {};
    Platform::RecordSerializer::Overwrite(record, *child);
    record.id = key;
    if (present)
        position->second = std::move(record);
    else
        map.Insert(position, key, std::move(record));
    return true;
}

}

const MatchChanges& MatchUpdater::Apply(Match& match, const Platform::DataSnapshot& snapshot, const std::optional<std::vector<std::string>>& changedPaths)
{
    _changes = MatchChanges {};
    const Json* node = snapshot.Value();
    if (_whole && changedPaths && node && node->is_object()) {
        _changes.everything = false;
        if (ApplyPaths(match, *node, *changedPaths))
            return _changes;
        _changes = MatchChanges {};
    }
    Overwrite(match, snapshot);
    return _changes;
}

void MatchUpdater::Overwrite(Match& match, const Platform::DataSnapshot& snapshot)
{
    match.OverwriteFromDataSnapshot(snapshot);
    const Json* node = snapshot.Value();
    // Only a node that OverwriteFromDataSnapshot read to the end can be followed
    // record by record: one that stopped at a broken child must be read whole again.
    _whole = node && node->is_object() && HoldsRecords(*node, DatabasePaths::MembersKey) && HoldsRecords(*node, DatabasePaths::ZonesKey)
        && HoldsRecords(*node, DatabasePaths::WaypointsKey);
}

bool MatchUpdater::ApplyPaths(Match& match, const Json& node, const std::vector<std::string>& paths)
{
    for (const auto& path : paths) {
        auto segments = Platform::DatabasePath::Segments(path);
        if (segments.empty())
            return false;
        auto head = segments.front();
        bool isMap = head == DatabasePaths::MembersKey || head == DatabasePaths::ZonesKey || head == DatabasePaths::WaypointsKey;
        if (!isMap) {
            _changes.fields = true;
            continue;
        }
        // A map replaced as a whole is read whole.
        if (segments.size() < 2)
            return false;
        auto& ids = head == DatabasePaths::MembersKey ? _changes.members : head == DatabasePaths::ZonesKey ? _changes.zones
                                                                                                           : _changes.waypoints;
        AddOnce(ids, segments[1]);
    }
    // Every record is read once, however many of its fields changed.
    auto read = [&](std::string_view mapKey, const std::vector<std::string>& ids, auto& map) {
        return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) { return ReadRecord(node, mapKey, id, map); });
    };
    if (!read(DatabasePaths::MembersKey, _changes.members, match.members) || !read(DatabasePaths::ZonesKey, _changes.zones, match.zones)
        || !read(DatabasePaths::WaypointsKey, _changes.waypoints, match.waypoints))
        return false;
    if (_changes.fields && !Platform::RecordSerializer::Overwrite(match, node))
        return false;
    return true;
}

}
