/*
 * Feeds JSON text, wrapped as database snapshots, into a Match and checks what it holds afterwards
 * and what was logged. A refresh has two parts: scalars are overwritten where the node has a
 * readable value, while members, zones and waypoints are emptied and refilled in that order. The
 * cases differ in what the node lacks or gets wrong: no node, a child that is no record, a field
 * of the wrong type. Some refresh one object twice, because what survives from the earlier state
 * is part of the contract.
 */
#include "backend/schema/Match.h"
#include "backend/schema/RecordJson.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ZELK::Schema {
namespace {

using Platform::DataSnapshot;
using Platform::Json;
using Platform::LogCapture;
using Platform::LogLevel;

// Json::parse throws on malformed text, so a typo in a test's JSON fails that test and does not
// pass for an empty node.
DataSnapshot SnapshotOf(const std::string& key, const char* text)
{
    return DataSnapshot(key, std::make_shared<const Json>(Json::parse(text)));
}

// Takes any map that iterates as key and value pairs, so one helper serves members, zones and
// waypoints; the keys keep the map's own order, which the tests compare.
std::vector<std::string> KeysOf(const auto& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

// What a new match stores: the twenty scalars in declaration order, everything but
// the name 0 or false, and no id or maps.
TEST(MatchTest, ANewMatchIsStoredWithItsTwentyScalarsOnly)
{
    Match match;
    match.name = "Friday";
    // The id and one member are filled in on purpose: left empty, their absence from the text
    // would prove nothing.
    match.id = "not stored";
    match.members.Set("u1", {});
    EXPECT_EQ(ToJsonText(match),
        R"({"name":"Friday","statusCode":0,"startingLives":0,"livesA":0,"livesB":0,"maxHeals":0,)"
        R"("mapCenterLat":0,"mapCenterLong":0,"lastUpdate":0,"leadChangeTimestamp":0,"livesOnLeadChange":0,)"
        R"("captureLead":0,"healTime":0,"healDistance":0,"droneTime":0,"droneAActive":false,"droneBActive":false,)"
        R"("droneATimestamp":0,"droneBTimestamp":0,"captureLeadTime":0})");
}

TEST(MatchTest, OverwriteReadsScalarsAndFillsTheMapsInSnapshotOrder)
{
    Match match;
    match.id = "m1";
    // The keys are out of alphabetical order (zed before amy, z2 before z1), so a sorted container
    // anywhere on the way would be noticed.
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({
        "name": "Park", "statusCode": 1, "livesA": 12, "mapCenterLat": 51.5074, "droneBActive": true,
        "droneATimestamp": 1700000000000, "id": "ignored",
        "members": {
            "zed": {"role": 3, "team": 2, "status": -1, "longitude": -0.1278, "latitude": 51.5, "name": "Never read"},
            "amy": {"team": 1, "deaths": 4}
        },
        "zones": {"z2": {"name": "North", "team": -2, "radius": 25.5}, "z1": {"name": "South"}},
        "waypoints": {"w1": {"name": "Rally", "userId": "admin", "latitude": 51.51, "longitude": -0.12}}
    })"));

    // The node's own id field says "ignored" and must not replace the id.
    EXPECT_EQ(match.id, "m1");
    EXPECT_EQ(match.name, "Park");
    EXPECT_EQ(match.statusCode, MatchStatus::OnGoing);
    EXPECT_EQ(match.livesA, 12);
    // Exact comparison works because the f literal and the stored field are the same nearest
    // float; against the double 51.5074 it would fail.
    EXPECT_EQ(match.mapCenterLat, 51.5074f);
    EXPECT_TRUE(match.droneBActive);
    // This value is far above 2147483647, so the field needs more than 32 bits.
    EXPECT_EQ(match.droneATimestamp, 1700000000000);

    EXPECT_EQ(KeysOf(match.members), (std::vector<std::string> { "zed", "amy" }));
    const auto* zed = match.members.Find("zed");
    ASSERT_NE(zed, nullptr);
    EXPECT_EQ(zed->id, "zed");
    EXPECT_EQ(zed->name, "") << "a member's name comes from the user profile, never from the member node";
    EXPECT_EQ(zed->status, Status::Healing);
    EXPECT_EQ(zed->role, Role::Commander);
    EXPECT_EQ(zed->team, Team::B);
    EXPECT_EQ(zed->longitude, -0.1278f);
    EXPECT_EQ(match.members.Find("amy")->deaths, 4);

    EXPECT_EQ(KeysOf(match.zones), (std::vector<std::string> { "z2", "z1" }));
    EXPECT_EQ(match.zones.Find("z2")->id, "z2");
    // Unlike a member's team, a zone's team is compared as a plain integer and may be negative.
    EXPECT_EQ(match.zones.Find("z2")->team, -2);
    EXPECT_EQ(match.zones.Find("z2")->radius, 25.5f);

    ASSERT_EQ(match.waypoints.Size(), 1u);
    EXPECT_EQ(match.waypoints.Find("w1")->id, "w1");
    EXPECT_EQ(match.waypoints.Find("w1")->userId, "admin");
    EXPECT_EQ(match.waypoints.Find("w1")->latitude, 51.51f);
}

// The live match object is reused for every update: scalars missing from the node
// keep their last value, while the maps are rebuilt from scratch.
TEST(MatchTest, OverwriteKeepsMissingScalarsAndRebuildsTheMaps)
{
    Match match;
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({"name":"Park","livesA":7,"livesB":6,
        "members":{"u1":{"team":1},"u2":{"team":2}}})"));
    // This name is not in the node. The next refresh builds new members, so whoever sets names
    // must set them again after it.
    match.members.Find("u1")->name = "Set by a screen";
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({"livesB":5,"members":{"u3":{"deaths":1}}})"));

    EXPECT_EQ(match.name, "Park");
    EXPECT_EQ(match.livesA, 7);
    EXPECT_EQ(match.livesB, 5);
    EXPECT_EQ(KeysOf(match.members), (std::vector<std::string> { "u3" }));
    EXPECT_EQ(match.members.Find("u3")->id, "u3");
    EXPECT_EQ(match.members.Find("u3")->team, Team::Unassigned) << "members are new records, not merged";
    EXPECT_EQ(match.members.Find("u3")->deaths, 1);
    EXPECT_EQ(match.members.Find("u3")->name, "");
}

TEST(MatchTest, ANodeThatDoesNotExistChangesNoScalarAndLeavesTheMapsEmpty)
{
    Match match;
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({"name":"Park","livesA":7,"members":{"u1":{"team":1}},
        "zones":{"z1":{"name":"North"}},"waypoints":{"w1":{"name":"Rally"}}})"));
    // Each round starts again from this filled copy, since the refresh before it has emptied the
    // maps.
    Match before = match;

    for (const char* text : { "null", "{}" }) {
        SCOPED_TRACE(text);
        LogCapture log;
        match = before;
        match.OverwriteFromDataSnapshot(SnapshotOf("m1", text));
        EXPECT_EQ(match.name, "Park");
        EXPECT_EQ(match.livesA, 7);
        EXPECT_TRUE(match.members.Empty());
        EXPECT_TRUE(match.zones.Empty());
        EXPECT_TRUE(match.waypoints.Empty());
        EXPECT_TRUE(log.Lines().empty());
    }
    match = before;
    match.OverwriteFromDataSnapshot(DataSnapshot());
    EXPECT_EQ(match.livesA, 7);
    EXPECT_TRUE(match.zones.Empty());
}

// A child that is no record ends the refresh: earlier children stay, the rest (also
// of the later maps) is skipped, and the error names the child.
TEST(MatchTest, AChildThatCannotBeReadStopsTheRefreshWithAnError)
{
    LogCapture log;
    Match match;
    match.id = "m1";
    // Here z1 is kept, z2 is a plain text and ends the reading, z3 is never reached, and w1 is
    // lost although it is well formed, because waypoints come after zones.
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({"livesA":3,
        "members":{"u1":{"team":1},"u2":{"team":2}},
        "zones":{"z1":{"name":"North"},"z2":"broken","z3":{"name":"East"}},
        "waypoints":{"w1":{"name":"Rally"}}})"));

    EXPECT_EQ(match.livesA, 3);
    EXPECT_EQ(KeysOf(match.members), (std::vector<std::string> { "u1", "u2" }));
    EXPECT_EQ(KeysOf(match.zones), (std::vector<std::string> { "z1" }));
    EXPECT_TRUE(match.waypoints.Empty());
    EXPECT_TRUE(log.Contains(LogLevel::Error,
        "Cannot read zone \"z2\" of match \"m1\": found a text instead of a record; the remaining children are skipped"));
}

// A wrong-typed field of a member is only a warning: the member and all that follow
// are still read.
TEST(MatchTest, AWrongFieldInAChildIsAWarningAndReadingGoesOn)
{
    LogCapture log;
    Match match;
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({"livesA":"many","livesB":4,
        "members":{"u1":{"team":"B","deaths":2},"u2":{"team":2}}})"));

    // A value of the wrong type is treated like a missing one: livesA keeps the 0 it had in the
    // new match, and u1 keeps its default team.
    EXPECT_EQ(match.livesA, 0);
    EXPECT_EQ(match.livesB, 4);
    ASSERT_EQ(match.members.Size(), 2u);
    EXPECT_EQ(match.members.Find("u1")->team, Team::Unassigned);
    EXPECT_EQ(match.members.Find("u1")->deaths, 2);
    EXPECT_EQ(match.members.Find("u2")->team, Team::B);
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Warning, "Match.livesA: expected a 32-bit integer"));
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Warning, "MatchUser.team: expected a 32-bit integer"));
    // An empty prefix fits every line, so this says that no error at all was logged.
    EXPECT_FALSE(log.ContainsPrefix(LogLevel::Error, ""));
}

// The tree may hand back children with small integer keys as a list; they are keyed
// by position, as snapshots key them, and a hole in the list is an unreadable child.
TEST(MatchTest, ChildrenGivenAsAListAreKeyedByPosition)
{
    LogCapture log;
    Match match;
    // The null at position 2 ends the reading, so A and B are kept as "0" and "1" and D at
    // position 3 is dropped.
    match.OverwriteFromDataSnapshot(SnapshotOf("m1", R"({"waypoints":[{"name":"A"},{"name":"B"},null,{"name":"D"}]})"));
    EXPECT_EQ(KeysOf(match.waypoints), (std::vector<std::string> { "0", "1" }));
    EXPECT_EQ(match.waypoints.Find("1")->name, "B");
    EXPECT_TRUE(log.ContainsPrefix(LogLevel::Error, "Cannot read waypoint \"2\" of match"));
}

}
}
