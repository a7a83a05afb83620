/*
 * Pins down how the schema records are written to and read from JSON: which fields are stored, in
 * what order, and as which numbers. Expected texts are compared literally, so adding, renaming or
 * moving a stored field of a compared record shows up here. The reading tests go through
 * snapshots, JSON values and text, and cover missing nodes, partial updates and codes outside an
 * enumeration.
 */
#include "backend/schema/MapCoordinates.h"
#include "backend/schema/Match.h"
#include "backend/schema/Message.h"
#include "backend/schema/Notification.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "backend/schema/Zone.h"
#include "platform/backend/DataSnapshot.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace ZELK::Schema {
namespace {

using Platform::DataSnapshot;
using Platform::Json;

// Wraps a JSON literal as the snapshot of a node with the given key; Json::parse throws on
// malformed text, which fails the test.
DataSnapshot SnapshotOf(const std::string& key, const char* text)
{
    return DataSnapshot(key, std::make_shared<const Json>(Json::parse(text)));
}

// The stored form of each record: its keys in declaration order, not-stored fields
// and maps left out.
TEST(RecordsTest, EachRecordIsStoredWithItsFieldsInDeclarationOrder)
{
    Match::MatchZone zone;
    zone.name = "North";
    // Set only to show that the id is left out of the text.
    zone.id = "z1";
    EXPECT_EQ(ToJsonText(zone),
        R"({"name":"North","longitude":0,"latitude":0,"type":0,"captureTime":0,"radius":0,"lastUpdate":0,"startTime":0,"team":0,"previousTeam":0})");

    Zone templateZone;
    templateZone.name = "North";
    EXPECT_EQ(ToJsonText(templateZone), R"({"name":"North","longitude":0,"latitude":0,"type":0,"captureTime":0,"radius":0})");

    // Coordinates are floats, yet 51.51f has to appear as 51.51 and not with the extra digits it
    // gets when widened to double.
    Match::MatchWaypoint waypoint { .id = "w1", .name = "Rally", .type = 2, .userId = "admin", .latitude = 51.51f, .longitude = -0.12f };
    EXPECT_EQ(ToJsonText(waypoint), R"({"name":"Rally","type":2,"userId":"admin","latitude":51.51,"longitude":-0.12})");

    // Enumerations are stored as numbers: Medic and Team A as 1, Healing as -1.
    Match::MatchUser member { .id = "u1", .name = "Ann", .role = Role::Medic, .team = Team::A, .lastUpdate = 1700000000, .longitude = 14.55f, .latitude = -3.5f, .deaths = 2, .status = Status::Healing, .healCount = 1, .healStartTime = 1700000001 };
    EXPECT_EQ(ToJsonText(member),
        R"({"role":1,"team":1,"lastUpdate":1700000000,"longitude":14.55,"latitude":-3.5,"deaths":2,"status":-1,"healCount":1,"healStartTime":1700000001})");

    User user { .name = "Ann", .type = UserType::Admin, .joinDate = 1700000000, .longitude = 1.25f, .latitude = 2.5f, .wins = 3, .losses = 4 };
    EXPECT_EQ(ToJsonText(user), R"({"name":"Ann","type":1,"joinDate":1700000000,"longitude":1.25,"latitude":2.5,"wins":3,"losses":4})");

    // Neither the id nor the team appears in the stored text.
    Message message { .id = "k1", .team = Team::B, .name = "Ann", .userId = "admin", .message = "Go \"north\"" };
    EXPECT_EQ(ToJsonText(message), R"({"name":"Ann","userId":"admin","message":"Go \"north\""})");

    Notification notification { .title = "Heads up", .body = "Regroup" };
    notification.data.Set("kind", "alert");
    EXPECT_EQ(ToJsonText(notification), R"({"title":"Heads up","body":"Regroup"})");

    EXPECT_EQ(ToJsonText(MapCoordinates { .longitude = -0.1278f, .latitude = 51.5074f }), R"({"longitude":-0.1278,"latitude":51.5074})");
}

TEST(RecordsTest, AMessageNodesTeamNeverReachesTheRecord)
{
    // The node holds team 2 and id x under the key k1, yet the expected record sets neither field.
    auto message = FromSnapshot<Message>(SnapshotOf("k1", R"({"name":"Ann","team":2,"userId":"u1","message":"hi","id":"x"})"));
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, (Message { .name = "Ann", .userId = "u1", .message = "hi" }));
}

TEST(RecordsTest, FromSnapshotGivesNoRecordForANodeThatDoesNotExist)
{
    EXPECT_EQ(FromSnapshot<User>(DataSnapshot()), std::nullopt);
    EXPECT_EQ(FromSnapshot<User>(SnapshotOf("u1", "null")), std::nullopt);
    // An empty object counts as no node, like null.
    EXPECT_EQ(FromSnapshot<User>(SnapshotOf("u1", "{}")), std::nullopt);
    auto user = FromSnapshot<User>(SnapshotOf("u1", R"({"name":"Ann","type":1})"));
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->type, UserType::Admin);
}

// Reading a record from a snapshot of a bigger tree reads that node only.
TEST(RecordsTest, ReadsRecordsFromChildSnapshotsOfOneTree)
{
    DataSnapshot root = SnapshotOf("", R"({"mapCenter":{"longitude":-0.1278,"latitude":51.5074},
        "zones":{"z1":{"name":"North","type":3,"captureTime":30,"radius":12.5,"team":1}}})");
    auto centre = FromSnapshot<MapCoordinates>(root.Child("mapCenter"));
    ASSERT_TRUE(centre.has_value());
    EXPECT_EQ(*centre, (MapCoordinates { .longitude = -0.1278f, .latitude = 51.5074f }));
    // Child takes a path with slashes. The node's team belongs to a match's zone, so a plain Zone
    // ignores it.
    auto zone = FromSnapshot<Zone>(root.Child("zones/z1"));
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(*zone, (Zone { .name = "North", .type = ZoneType::HomeBaseA, .captureTime = 30, .radius = 12.5f }));
}

TEST(RecordsTest, RecordsSurviveTheirOwnText)
{
    // The id is empty because it is not stored; any other value would be lost in the text and
    // break the comparison.
    Match::MatchZone zone { .id = "", .name = "Hill", .longitude = 13.404954f, .latitude = 52.520008f, .type = ZoneType::SpawnPointB, .captureTime = 45, .radius = 30.25f, .lastUpdate = 1700000100, .startTime = 1700000050, .team = 101, .previousTeam = -1 };
    EXPECT_EQ(FromJsonText<Match::MatchZone>(ToJsonText(zone)), zone);

    Match match;
    match.name = "Night \u00e9";
    match.statusCode = MatchStatus::Completed;
    match.mapCenterLong = 179.99998f;
    match.droneAActive = true;
    match.droneBTimestamp = -5;
    // Goes through a Json value rather than text, with a non-ASCII name, a float with many digits
    // and a negative timestamp.
    auto back = FromJson<Match>(ToJson(match));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, match);
}

TEST(RecordsTest, OverwriteKeepsFieldsTheNodeLacks)
{
    User user { .name = "Ann", .wins = 3 };
    // Only losses is in the node, so name and wins keep their values; a null node changes nothing
    // and gives false.
    EXPECT_TRUE(Overwrite(user, Json::parse(R"({"losses":2})")));
    EXPECT_EQ(user, (User { .name = "Ann", .wins = 3, .losses = 2 }));
    EXPECT_FALSE(Overwrite(user, Json()));
    EXPECT_EQ(user.losses, 2);
}

TEST(RecordsTest, EnumerationsHoldTheStoredCodes)
{
    // These numbers are what stored records contain, so reordering an enumeration would change the
    // meaning of existing data.
    EXPECT_EQ(static_cast<int>(Status::Healing), -1);
    EXPECT_EQ(static_cast<int>(Status::Dead), 2);
    EXPECT_EQ(static_cast<int>(ZoneType::HomeBaseB), 4);
    EXPECT_EQ(static_cast<int>(Role::Commander), 3);
    EXPECT_EQ(static_cast<int>(MatchStatus::Completed), 2);
    EXPECT_EQ(ToString(Team::A), "A");
    EXPECT_EQ(ToString(Team::B), "B");
    EXPECT_EQ(ToString(Team::Unassigned), "Unassigned");

    // A code outside the enumeration is kept, so writing the record back keeps it.
    auto member = FromJson<Match::MatchUser>(Json::parse(R"({"status":7})"));
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(static_cast<int>(member->status), 7);
    EXPECT_EQ(ToJson(*member)["status"], 7);
}

}
}
