#pragma once
// Keeps a Match up to date from a value listener's events by reading only what
// changed: a member, zone or waypoint named by a changed path is read again from
// the snapshot, a change of the match's own fields reads those again, and whatever
// else (the first event, a change of everything, a node that is not a plain record
// somewhere) falls back to OverwriteFromDataSnapshot of the whole node.
//
// After every event the record equals, field by field and in map order, what
// OverwriteFromDataSnapshot of every snapshot in turn would have made of it. The
// maps are kept in the snapshot's order, which for a match (no query) is by key.
#include "backend/schema/Match.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/backend/QueryOrdering.h"

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

namespace ZELK::Schema {

// What one update changed, for screens that redraw per record.
struct MatchChanges {
    // Anything may have changed: read the whole record.
    bool everything { true };
    // The match's own fields (name, lives, status, ...) were read again.
    bool fields { false };
    // Ids of the records read again, added or removed, each once.
    std::vector<std::string> members;
    std::vector<std::string> zones;
    std::vector<std::string> waypoints;
};

class MatchUpdater {
public:
    // Applies one event to `match`: `changedPaths` are relative to the match's node,
    // none when everything may have changed.
    const MatchChanges& Apply(Match& match, const Platform::DataSnapshot& snapshot, const std::optional<std::vector<std::string>>& changedPaths);
    const MatchChanges& Changes() const { return _changes; }

    // The record under `id` of a map kept in key order, as the live match keeps
    // them, found without walking the map; null when there is none.
    template <class Record>
    static const Record* FindInKeyOrder(const RecordMap<Record>& map, std::string_view id)
    {
        auto found = std::lower_bound(map.begin(), map.end(), id,
            [](const auto& entry, std::string_view wanted) { return Platform::QueryOrdering::KeyLess(entry.first, wanted); });
        return found != map.end() && found->first == id ? &found->second : nullptr;
    }

private:
    void Overwrite(Match& match, const Platform::DataSnapshot& snapshot);
    // False when a change cannot be read record by record.
    bool ApplyPaths(Match& match, const Platform::Json& node, const std::vector<std::string>& paths);

    // Whether the last whole overwrite read every record without stopping, so that
    // single records can be read in place from then on.
    bool _whole { false };
    MatchChanges _changes;
};

}
