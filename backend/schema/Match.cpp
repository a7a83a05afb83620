#include "backend/schema/Match.h"

#include "backend/schema/DatabasePaths.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/core/Log.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/RecordSerializer.h"

#include <utility>

namespace ZELK::Schema {

namespace {

using Platform::Json;

std::string DescribeNode(const Json& node)
{
    switch (node.type()) {
    case Json::value_t::object:
        return "an empty node";
    case Json::value_t::array:
        return "an empty list";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::null:
        return "no node";
    default:
        return Platform::JsonWriter::Write(node);
    }
}

// Reads the children of node[childKey] into map as new records, in the node's
// order, with each record's id set to its key. Children of a list (how the tree may
// hand back small integer keys) are keyed by position, as snapshots key them.
// Returns false after logging the first child that is no record.
//
// The live match is refreshed from every update of a node with thousands of
// members, so the entries of the previous map are recycled: a reset record and a
// reassigned key keep the memory of their texts, and the refresh allocates next to
// nothing once the map has been filled before.
template <class Record>
bool FillChildren(const std::string& matchId, const Json& node, std::string_view childKey, std::string_view kind, RecordMap<Record>& map,
    RecordMap<Record>& previous)
{
    auto found = node.find(childKey);
    if (found == node.end() || found->is_null())
        return true;
    const Json& children = *found;
    auto spare = previous.begin();

    auto readChild = [&](const std::string& key, const Json& child) {
        if (!child.is_object() || child.empty()) {
            Platform::Log::Error("Cannot read " + std::string(kind) + " \"" + key + "\" of match \"" + matchId + "\": found "
                + DescribeNode(child) + " instead of a record; the remaining children are skipped");
            return false;
        }
        std::string mapKey;
        Record record;
        if (spare != previous.end()) {
            mapKey = std::move(spare->first);
            record = std::move(spare->second);
            record = Record {};
            ++spare;
        }
        Platform::RecordSerializer::Overwrite(record, child);
        mapKey.assign(key);
        record.id.assign(key);
        map.Append(std::move(mapKey), std::move(record));
        return true;
    };

    if (children.is_object()) {
        const auto& entries = children.get_ref<const Json::object_t&>();
        map.Reserve(entries.size());
        for (const auto& [key, child] : entries) {
            if (!readChild(key, child))
                return false;
        }
    } else if (children.is_array()) {
        const auto& entries = children.get_ref<const Json::array_t&>();
        map.Reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!readChild(std::to_string(i), entries[i]))
                return false;
        }
    } else {
        Platform::Log::Warning("Match \"" + matchId + "\": \"" + std::string(childKey) + "\" is " + DescribeNode(children)
            + ", not a node with children; it was left out");
    }
    return true;
}

}

void Match::OverwriteFromDataSnapshot(const Platform::DataSnapshot& snapshot)
{
    auto previousMembers = std::exchange(members, {});
    auto previousZones = std::exchange(zones, {});
    auto previousWaypoints = std::exchange(waypoints, {});

    const Json* node = snapshot.Value();
    if (!node)
        return;
    if (!Platform::RecordSerializer::Overwrite(*this, *node))
        return;

    if (!FillChildren(id, *node, DatabasePaths::MembersKey, "member", members, previousMembers))
        return;
    if (!FillChildren(id, *node, DatabasePaths::ZonesKey, "zone", zones, previousZones))
        return;
    FillChildren(id, *node, DatabasePaths::WaypointsKey, "waypoint", waypoints, previousWaypoints);
}

}
