/*
 * Compares the database path builders with the literal paths they must give, using plain text and
 * no database. The expected column pins the layout of the tree: data already stored lies under
 * these paths, so changing one means that existing nodes are no longer found. Members, zones and
 * waypoints lie inside their match, while messages and notifications have roots of their own.
 */
#include "backend/schema/DatabasePaths.h"

#include <gtest/gtest.h>

namespace ZELK {
namespace {

using Schema::Team;

TEST(DatabasePathsTest, BuildsEveryPathOfTheTree)
{
    // The row owns the built path as a string, while the expected text can stay a pointer to a
    // literal.
    struct Case {
        std::string path;
        const char* expected;
    };
    // A team's channel adds its letter to the match id, so m1 with team A gives messages/m1_A, a
    // neighbour of messages/m1 and not a child of it. Unassigned gives the same path as Messages.
    const Case cases[] = {
        { .path = DatabasePaths::Matches(), .expected = "matches" },
        { .path = DatabasePaths::Match("m1"), .expected = "matches/m1" },
        { .path = DatabasePaths::MatchField("m1", "statusCode"), .expected = "matches/m1/statusCode" },
        { .path = DatabasePaths::Members("m1"), .expected = "matches/m1/members" },
        { .path = DatabasePaths::Member("m1", "u1"), .expected = "matches/m1/members/u1" },
        { .path = DatabasePaths::MemberField("m1", "u1", "team"), .expected = "matches/m1/members/u1/team" },
        { .path = DatabasePaths::MatchZones("m1"), .expected = "matches/m1/zones" },
        { .path = DatabasePaths::MatchZone("m1", "z1"), .expected = "matches/m1/zones/z1" },
        { .path = DatabasePaths::Waypoints("m1"), .expected = "matches/m1/waypoints" },
        { .path = DatabasePaths::Waypoint("m1", "w1"), .expected = "matches/m1/waypoints/w1" },
        { .path = DatabasePaths::JoinedMatches("u1"), .expected = "joinedMatches/u1" },
        { .path = DatabasePaths::JoinedMatch("u1", "m1"), .expected = "joinedMatches/u1/m1" },
        { .path = DatabasePaths::User("u1"), .expected = "users/u1" },
        { .path = DatabasePaths::UserField("u1", "longitude"), .expected = "users/u1/longitude" },
        { .path = DatabasePaths::ZoneTemplates(), .expected = "zones" },
        { .path = DatabasePaths::ZoneTemplate("z1"), .expected = "zones/z1" },
        { .path = DatabasePaths::MapCenter(), .expected = "mapCenter" },
        { .path = DatabasePaths::Messages("m1"), .expected = "messages/m1" },
        { .path = DatabasePaths::Channel("m1", Team::A), .expected = "messages/m1_A" },
        { .path = DatabasePaths::Channel("m1", Team::B), .expected = "messages/m1_B" },
        { .path = DatabasePaths::Channel("m1", Team::Unassigned), .expected = "messages/m1" }, // no suffix
        { .path = DatabasePaths::ChannelMessage("m1", Team::B, "k1"), .expected = "messages/m1_B/k1" },
        { .path = DatabasePaths::Notifications("m1", "u1"), .expected = "notifs/m1/u1" },
        { .path = DatabasePaths::Notification("m1", "u1", "n1"), .expected = "notifs/m1/u1/n1" },
    };
    // EXPECT lets the loop go on, so one run reports all wrong rows.
    for (const auto& row : cases)
        EXPECT_EQ(row.path, row.expected);
}

}
}
