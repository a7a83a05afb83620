/*
 * Tests that following a list of changed paths brings a Match to the same state as reading the
 * whole snapshot again. MatchNode plays the stored match: writes go into a LiveWindow, and Event
 * hands out the resulting snapshot with the paths written since the previous event. One test
 * drives two matches with the same random writes, one overwritten whole and one updated by path;
 * the other fixes the exact change report for a small sequence.
 */
#include "backend/schema/MatchUpdater.h"

#include "platform/backend/LiveWindow.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/TreeValue.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <random>

namespace ZELK::Schema {
namespace {

using Platform::DataSnapshot;
using Platform::Json;
using Platform::LiveWindow;

// Writes as the tree takes them: normalised, then patched into a subscription's
// window, which names the paths that changed.
class MatchNode {
public:
    void Write(const std::string& path, Json value)
    {
        // The second argument grows with the depth of the path: 2 for the root, 4 for members/u3
        // and 5 for members/u3/longitude.
        Platform::TreeValue::Normalize(value, 2 + static_cast<int>(std::count(path.begin(), path.end(), '/')) + (path.empty() ? 0 : 1));
        // A write for which Replace returns false is not reported; a root write marks everything
        // as changed.
        if (_window.Replace(path, Platform::QueryOrdering::SortedByKey(value))) {
            _everything = _everything || path.empty();
            _paths.push_back(path);
        }
    }
    // The event a listener hears for the writes since the last one.
    std::pair<DataSnapshot, std::optional<std::vector<std::string>>> Event()
    {
        std::optional<std::vector<std::string>> paths;
        // No path list means the whole match has to be read, as after a root write or on the first
        // event.
        if (!_everything)
            paths = std::move(_paths);
        _paths.clear();
        _everything = false;
        return { DataSnapshot("m1", _window.Build()), paths };
    }

private:
    LiveWindow _window;
    std::vector<std::string> _paths;
    bool _everything { true };
};

// A random write to a match: mostly positions and states of members, sometimes
// zones, waypoints and the match's own fields, and now and then the awkward cases
// (a member or a map that is no record, the whole match replaced or removed).
std::pair<std::string, Json> RandomWrite(std::mt19937& random)
{
    // Gives 0 to count - 1, straight from the generator, so a seed repeats the same sequence on
    // each run.
    auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    std::string member = "members/u" + std::to_string(pick(12));
    // Thirteen of the twenty values have a case of their own; 13 to 19 fall to the default, so
    // about a third of the writes move a member.
    switch (pick(20)) {
    case 0:
        return { member, nullptr };
    case 1:
        return { member, Json { { "team", pick(3) }, { "role", pick(3) }, { "status", pick(4) } } };
    case 2:
        return { "zones/z" + std::to_string(pick(4)), Json { { "name", "Zone" }, { "team", pick(3) - 1 }, { "radius", 10.5 } } };
    case 3:
        return { "zones/z" + std::to_string(pick(4)) + "/team", pick(5) - 2 };
    case 4:
        return { "waypoints/w" + std::to_string(pick(3)), pick(2) ? Json { { "name", "Pin" }, { "type", 1 } } : Json() };
    case 5:
        return { "livesA", pick(30) };
    case 6:
        return { "name", pick(2) ? Json("Field") : Json() };
    case 7:
        return { "statusCode", pick(3) };
    // A member that is no record stops the whole refresh where it stands.
    case 8:
        return { member, pick(2) ? Json(7) : Json("text") };
    case 9:
        // u20 lies outside the u0 to u11 that `member` can name, so only a replaced map brings it
        // in.
        return { "members", pick(3) == 0 ? Json(5) : Json { { "u1", { { "team", 1 } } }, { "u20", { { "team", 2 } } } } };
    case 10:
        return { "", pick(4) == 0 ? Json() : Json { { "name", "Again" }, { "members", { { "u3", { { "deaths", 1 } } } } } } };
    case 11:
        return { member + "/deaths", pick(2) ? Json(pick(9)) : Json("many") };
    case 12:
        return { "zones", nullptr };
    default:
        return { member + (pick(2) ? "/longitude" : "/latitude"), 8.5 + pick(1000) * 1e-4 };
    }
}

TEST(MatchUpdaterTest, RecordByRecordUpdatesEqualWholeOverwritesAfterAnySequence)
{
    Platform::LogCapture quiet;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        MatchNode node;
        node.Write("", Json { { "name", "Start" }, { "livesA", 3 }, { "members", { { "u0", { { "team", 1 } } } } } });
        Match whole, updated;
        whole.id = updated.id = "m1";
        MatchUpdater updater;
        bool followedRecords = false;
        for (int step = 0; step < 300; ++step) {
            // Several writes may reach the listener as one event (one a frame).
            for (int writes = 1 + static_cast<int>(random() % 4); writes > 0; --writes) {
                auto [path, value] = RandomWrite(random);
                node.Write(path, std::move(value));
            }
            auto [snapshot, paths] = node.Event();
            whole.OverwriteFromDataSnapshot(snapshot);
            // Apply stays on the left of ||: on the right it would be skipped once followedRecords
            // is true, and `updated` would stop following.
            followedRecords = !updater.Apply(updated, snapshot, paths).everything || followedRecords;
            ASSERT_EQ(updated, whole) << "seed " << seed << ", step " << step << ": " << snapshot.GetRawJsonValue();
        }
        // Without this an updater that reread everything each time would pass the comparison
        // above.
        EXPECT_TRUE(followedRecords) << "seed " << seed << " never took the record-by-record path";
    }
}

TEST(MatchUpdaterTest, NamesTheRecordsItReadAgainAndKeepsThemInKeyOrder)
{
    MatchNode node;
    node.Write("", Json { { "name", "Start" }, { "members", { { "u2", { { "team", 1 } } }, { "u10", { { "team", 2 } } } } } });
    Match match;
    MatchUpdater updater;
    auto [first, none] = node.Event();
    // The first event carries no paths, so everything is read.
    EXPECT_TRUE(updater.Apply(match, first, none).everything);

    // Two writes below u3 and the removal of u10 must be reported by record key, and none of them
    // touches the match's own fields.
    node.Write("members/u3/longitude", 8.5);
    node.Write("members/u3/latitude", 47.1);
    node.Write("members/u10", nullptr);
    node.Write("zones/z1", Json { { "name", "Hill" } });
    auto [snapshot, paths] = node.Event();
    const auto& changes = updater.Apply(match, snapshot, paths);
    EXPECT_FALSE(changes.everything);
    EXPECT_FALSE(changes.fields);
    EXPECT_EQ(changes.members, (std::vector<std::string> { "u3", "u10" })) << "each member once, in the order first changed";
    EXPECT_EQ(changes.zones, std::vector<std::string> { "z1" });
    std::vector<std::string> keys;
    for (const auto& [key, member] : match.members)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "u2", "u3" })) << "u3 takes its place by key, u10 is gone";
    ASSERT_NE(match.members.Find("u3"), nullptr);
    EXPECT_EQ(match.members.Find("u3")->id, "u3");
    EXPECT_FLOAT_EQ(match.members.Find("u3")->latitude, 47.1f);
}

}
}
