// The access rules of the served tree, judged on a small tree: one administrator,
// two players in the running match m1 (p1 in team 1, p2 in team 2), an empty match
// m2, a finished match m3 with p2 in it, and an account p3 without a profile.
#include "server/rules/AccessRules.h"
#include "platform/backend/embedded/MemoryTree.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {
using Platform::Json;
using Server::AccessRules;

// Asks AccessRules directly, without a server, whether a user may write or read, and compares each
// verdict with a table of expected ones. The tests that need a tree build their own from Fixture
// and pass it on with a user id and a write list or a path. The tests apply none of the writes, so
// the cases of a table do not build on one another. The last test needs no tree, since
// MayChangeReadRights judges a write list alone.
Platform::MemoryTree Fixture()
{
    Platform::MemoryTree tree;
    // The empty path replaces the tree from its root. The cases lean on small differences here: m2
    // has no statusCode and counts as not started, while p1 in m1 and p2 in m3 carry deaths, so a
    // write that drops or changes that value can be told from one that keeps it.
    tree.Replace("", Json::parse(R"({
        "users": { "admin": { "name": "A", "type": 1 }, "p1": { "name": "One", "type": 0 }, "p2": { "name": "Two", "type": 0 } },
        "matches": {
            "m1": { "name": "Field", "statusCode": 1, "members": { "p1": { "team": 1, "role": 0, "latitude": 1.5, "deaths": 2 }, "p2": { "team": 2 } } },
            "m2": { "name": "Empty" },
            "m3": { "name": "Over", "statusCode": 2, "members": { "p2": { "team": 2, "role": 1, "deaths": 4 } } }
        },
        "joinedMatches": { "p1": { "m1": true }, "p2": { "m1": true, "m3": true } },
        "messages": { "m1_A": { "k1": { "userId": "p1", "message": "hello" } } },
        "notifs": { "m1": { "p1": { "n1": { "text": "hit" } } } },
        "zones": { "z1": { "name": "Zone" } },
        "mapCenter": { "latitude": 1 }
    })"));
    return tree;
}

// One write list and the verdict expected for it when userId sends it.
struct WriteCase {
    const char* what;
    const char* userId;
    // Pairs of path and new value, judged together as one write; a null value removes what is at
    // the path.
    Platform::EmbeddedStore::WriteList writes;
    bool allowed;
};

// Joining shows why the list is judged as a whole: p3 needs both matches/m2/members/p3 and
// joinedMatches/p3/m2, and either one alone is refused because it would leave the two places
// disagreeing. In the same way a message written leaf by leaf counts as one new message, signed by
// its userId leaf.
TEST(AccessRulesTest, WritesAreJudgedOnTheTreeAsTheWholeWriteLeavesIt)
{
    auto tree = Fixture();
    // Rewriting a whole node is held to the same rules as writing its leaves. For p1 in m1 a node
    // with latitude 9 and deaths 2 passes, but the same node with deaths 0 is refused, since the
    // stored value is 2. A type follows this too: a new profile may leave it out or set 0, but an
    // existing profile that drops its 0 is refused.
    const WriteCase cases[] = {
        { "an administrator writes a zone", "admin", { { "zones/z1/name", "Z" } }, true },
        { "a player writes a zone", "p1", { { "zones/z1/name", "Z" } }, false },
        { "a player writes a match setting", "p1", { { "matches/m1/statusCode", 2 } }, false },
        { "a player writes the root", "p1", { { "", Json::object({ { "users", 1 } }) } }, false },
        { "a new profile without a type", "p3", { { "users/p3", { { "name", "Three" } } } }, true },
        { "a new profile with type 0", "p3", { { "users/p3", { { "name", "Three" }, { "type", 0 } } } }, true },
        { "a new profile as administrator", "p3", { { "users/p3", { { "name", "Three" }, { "type", 1 } } } }, false },
        { "a player makes itself administrator", "p1", { { "users/p1/type", 1 } }, false },
        { "a player rewrites its profile keeping its type", "p1", { { "users/p1", { { "name", "Uno" }, { "type", 0 } } } }, true },
        { "a player rewrites its profile dropping its type", "p1", { { "users/p1", { { "name", "Uno" } } } }, false },
        { "a player renames itself", "p1", { { "users/p1/name", "Uno" } }, true },
        { "a player renames another", "p1", { { "users/p2/name", "Dos" } }, false },
        { "joining with the joined entry", "p3", { { "matches/m2/members/p3", { { "team", 1 } } }, { "joinedMatches/p3/m2", true } }, true },
        { "joining team 2 with role 0", "p3", { { "matches/m2/members/p3", { { "team", 2 }, { "role", 0 } } }, { "joinedMatches/p3/m2", true } }, true },
        { "joining without the joined entry", "p3", { { "matches/m2/members/p3", { { "team", 1 } } } }, false },
        { "a joined entry without the member node", "p3", { { "joinedMatches/p3/m2", true } }, false },
        { "joining team 3", "p3", { { "matches/m2/members/p3", { { "team", 3 } } }, { "joinedMatches/p3/m2", true } }, false },
        { "joining without a team", "p3", { { "matches/m2/members/p3", { { "name", "x" } } }, { "joinedMatches/p3/m2", true } }, false },
        { "joining with a role", "p3", { { "matches/m2/members/p3", { { "team", 1 }, { "role", 2 } } }, { "joinedMatches/p3/m2", true } }, false },
        { "joining with deaths", "p3", { { "matches/m2/members/p3", { { "team", 1 }, { "deaths", 3 } } }, { "joinedMatches/p3/m2", true } }, false },
        { "joining a match that does not exist", "p3", { { "matches/m9/members/p3", { { "team", 1 } } }, { "joinedMatches/p3/m9", true } }, false },
        { "joining as someone else", "p3", { { "matches/m2/members/p4", { { "team", 1 } } }, { "joinedMatches/p4/m2", true } }, false },
        { "a member moves", "p1", { { "matches/m1/members/p1/latitude", 2.5 }, { "matches/m1/members/p1/longitude", 3.5 }, { "matches/m1/members/p1/lastUpdate", 9 } }, true },
        { "a member sets its status", "p1", { { "matches/m1/members/p1/status", 1 } }, true },
        { "a member changes team", "p1", { { "matches/m1/members/p1/team", 2 } }, false },
        { "a member resets its deaths", "p1", { { "matches/m1/members/p1/deaths", nullptr } }, false },
        { "a member rewrites its node changing deaths", "p1", { { "matches/m1/members/p1", { { "team", 1 }, { "role", 0 }, { "latitude", 9 }, { "deaths", 0 } } } }, false },
        { "a member rewrites its node keeping the rest", "p1", { { "matches/m1/members/p1", { { "team", 1 }, { "role", 0 }, { "latitude", 9 }, { "deaths", 2 } } } }, true },
        { "a member moves another member", "p1", { { "matches/m1/members/p2/latitude", 1 } }, false },
        { "leaving a finished match removes both", "p2", { { "matches/m3/members/p2", nullptr }, { "joinedMatches/p2/m3", nullptr } }, true },
        { "leaving keeps the joined entry", "p2", { { "matches/m3/members/p2", nullptr } }, false },
        { "a message in its own channel", "p1", { { "messages/m1_A/k2", { { "userId", "p1" }, { "message", "hi" } } } }, true },
        { "a message written leaf by leaf", "p1", { { "messages/m1_A/k2/userId", "p1" }, { "messages/m1_A/k2/message", "hi" }, { "messages/m1_A/k2/time", 5 } }, true },
        { "a message in the other team's channel", "p1", { { "messages/m1_B/k2", { { "userId", "p1" } } } }, false },
        { "a message signed as someone else", "p1", { { "messages/m1_A/k2", { { "userId", "p2" } } } }, false },
        { "a message of an account outside the match", "p3", { { "messages/m1_A/k2", { { "userId", "p3" } } } }, false },
        { "editing an existing message", "p1", { { "messages/m1_A/k1/message", "changed" } }, false },
        { "an allowed write with a refused one", "p1", { { "matches/m1/members/p1/latitude", 2 }, { "matches/m1/name", "x" } }, false },
    };
    // A single refused entry refuses the list: in the last case p1 may write its latitude, but not
    // the match name beside it.
    for (const auto& c : cases)
        EXPECT_EQ(AccessRules::MayWrite(tree, c.userId, c.writes), c.allowed) << c.what;
}

// The statusCode of the match decides about leaving: with 1 in m1 a player may not leave, neither
// by removing its nodes nor by replacing the root, while m2 without a code and m3 with 2 let
// players go. Joining m1 late stays open to a non-member.
TEST(AccessRulesTest, TheGameStaysFairAndPlayersWriteOnlyValuesOfTheirKinds)
{
    auto tree = Fixture();
    // Gives the path of a field in p1's own member node, so these cases differ only in the value
    // and not in who may write there.
    auto member = [](const char* field) { return std::string("matches/m1/members/p1/") + field; };
    // Lengths on both sides of a limit: a name of 100 characters passes and 101 is refused, and a
    // message of 2,001 is one past the 2,000 accepted below.
    const std::string longName(101, 'n'), fullName(100, 'n'), longMessage(2001, 'm');
    // 100 characters of two bytes each are still a name of 100 characters.
    std::string accentedName;
    // C3 A9 is one character in UTF-8, so the name grows to 200 bytes; a limit counted in bytes
    // would wrongly refuse it.
    for (int i = 0; i < 100; ++i)
        accentedName += "\xC3\xA9";
    // 71,680 bytes, past the 65,536 that one write may hold.
    const std::string bigText(70 * 1024, 'x');
    // The size cases sit just past their limits: 2,100 characters for a member node of 2,048
    // bytes, 4,100 for a message of 4,096 and 17,408 for a profile of 16,384. Keys the rules do
    // not know, such as avatar or photo, are accepted as long as the node stays within its size.
    // p3 has no node in m2, so its leaving removes nothing and is allowed all the same.
    const WriteCase cases[] = {
        // Leaving and changing team while the match runs.
        { "leaving a running match", "p1", { { "matches/m1/members/p1", nullptr }, { "joinedMatches/p1/m1", nullptr } }, false },
        { "leaving a running match at the root", "p1", { { "", Json::object() } }, false },
        { "leaving a match that has not started", "p3",
            { { "matches/m2/members/p3", nullptr }, { "joinedMatches/p3/m2", nullptr } }, true },
        { "switching team by rewriting the member node", "p1", { { "matches/m1/members/p1", { { "team", 2 }, { "role", 0 }, { "latitude", 1.5 }, { "deaths", 2 } } } }, false },
        { "switching team by leaving and joining in one write", "p1",
            { { "matches/m1/members/p1", { { "team", 2 } } }, { "joinedMatches/p1/m1", true } }, false },
        { "a non-member joins a running match", "p3", { { "matches/m1/members/p3", { { "team", 2 }, { "role", 0 } } }, { "joinedMatches/p3/m1", true } }, true },
        { "erasing the role and deaths the administrator set", "p2",
            { { "matches/m3/members/p2", { { "team", 2 } } } }, false },
        // Member values.
        { "a position within range", "p1", { { member("latitude"), -89.5 }, { member("longitude"), 179.9 } }, true },
        { "a latitude beyond 90", "p1", { { member("latitude"), 90.5 } }, false },
        { "a longitude beyond -180", "p1", { { member("longitude"), -180.5 } }, false },
        { "a latitude that is an object", "p1", { { member("latitude"), { { "a", 1 } } } }, false },
        { "a latitude that is a text", "p1", { { member("latitude"), "1.5" } }, false },
        { "a negative lastUpdate", "p1", { { member("lastUpdate"), -1e308 } }, false },
        { "a lastUpdate with a fraction", "p1", { { member("lastUpdate"), 1.5 } }, false },
        { "a lastUpdate in seconds", "p1", { { member("lastUpdate"), 1798167801 } }, true },
        { "a status that is a text", "p1", { { member("status"), std::string(5'000'000, 's') } }, false },
        { "a status beyond 32 bits", "p1", { { member("status"), 1e10 } }, false },
        { "a status", "p1", { { member("status"), 2 } }, true },
        { "joining with a long name", "p3", { { "matches/m2/members/p3", { { "team", 1 }, { "name", longName } } }, { "joinedMatches/p3/m2", true } }, false },
        { "joining with a name and a key the console only carries", "p3",
            { { "matches/m2/members/p3", { { "team", 1 }, { "name", fullName }, { "avatar", "fox" } } }, { "joinedMatches/p3/m2", true } }, true },
        { "joining with a member node over 2 KB", "p3",
            { { "matches/m2/members/p3", { { "team", 1 }, { "avatar", std::string(2100, 'a') } } }, { "joinedMatches/p3/m2", true } }, false },
        { "joining with a joined entry over 256 bytes", "p3",
            { { "matches/m2/members/p3", { { "team", 1 } } }, { "joinedMatches/p3/m2", std::string(300, 'j') } }, false },
        // Profile values.
        { "a profile name of 100 characters in 200 bytes", "p1", { { "users/p1/name", accentedName } }, true },
        { "a profile name of 101 characters", "p1", { { "users/p1/name", longName } }, false },
        { "a profile name that is a number", "p1", { { "users/p1/name", 5 } }, false },
        { "negative wins", "p1", { { "users/p1/wins", -1 } }, false },
        { "a joinDate", "p1", { { "users/p1/joinDate", 1798167801262 } }, true },
        { "a profile key the console only carries", "p1", { { "users/p1/photo", "fox.png" } }, true },
        { "a profile over 16 KB", "p1", { { "users/p1/photo", std::string(17 * 1024, 'p') } }, false },
        { "a write over 64 KB", "p1", { { "users/p1/photo", bigText } }, false },
        // Message values.
        { "a message of 2,000 characters", "p1", { { "messages/m1_A/k2", { { "userId", "p1" }, { "message", std::string(2000, 'm') } } } }, true },
        { "a message of 2,001 characters", "p1", { { "messages/m1_A/k2", { { "userId", "p1" }, { "message", longMessage } } } }, false },
        { "a message whose team is a text", "p1", { { "messages/m1_A/k2", { { "userId", "p1" }, { "team", "A" } } } }, false },
        { "a message over 4 KB", "p1", { { "messages/m1_A/k2", { { "userId", "p1" }, { "extra", std::string(4100, 'e') } } } }, false },
    };
    // Only the description is printed on a failure, as one of the values is a text of 5,000,000
    // characters.
    for (const auto& c : cases)
        EXPECT_EQ(AccessRules::MayWrite(tree, c.userId, c.writes), c.allowed) << c.what;
    // The same two removals that the first case of the table refuses to p1, now sent by the
    // account with type 1.
    auto administrator = AccessRules::MayWrite(tree, "admin", { { "matches/m1/members/p1", nullptr }, { "joinedMatches/p1/m1", nullptr } });
    EXPECT_TRUE(administrator) << "the administrator's removal stays the way out";
}

// A path is judged with everything below it, so a parent can be refused where a child is allowed:
// p1 reads joinedMatches/p1, but joinedMatches would also hand out the entries of p2.
TEST(AccessRulesTest, PlayersReadTheSharedTreeTheirOwnEntriesAndTheirTeamsChannel)
{
    auto tree = Fixture();
    struct ReadCase {
        const char* userId;
        const char* path;
        bool allowed;
    };
    // The channel follows the team in the match: team 1 reads m1_A and team 2 reads m1_B, while
    // p3, who is not in m1, does not get m1_A. A top-level key the rules do not know is refused to
    // players.
    const ReadCase cases[] = {
        { "admin", "", true },
        { "admin", "joinedMatches/p1", true },
        { "p1", "", false },
        { "p1", "matches", true },
        { "p1", "matches/m1/members/p2", true },
        { "p1", "users/p2", true },
        { "p1", "zones", true },
        { "p1", "mapCenter", true },
        { "p1", "joinedMatches", false },
        { "p1", "joinedMatches/p1", true },
        { "p1", "joinedMatches/p2", false },
        { "p1", "notifs/m1/p1", true },
        { "p1", "notifs/m1", false },
        { "p1", "notifs/m1/p2", false },
        { "p1", "messages", false },
        { "p1", "messages/m1_A", true },
        { "p1", "messages/m1_B", false },
        { "p2", "messages/m1_B", true },
        { "p3", "messages/m1_A", false },
        { "p1", "somethingElse", false },
    };
    // The paths carry no leading slash, so the message adds one and the root shows as a plain "/".
    for (const auto& c : cases)
        EXPECT_EQ(AccessRules::MayRead(tree, c.userId, c.path), c.allowed) << c.userId << " reads /" << c.path;
}

// The answer comes from the write list without the stored tree, so it can only say that rights may
// change, not that they do.
TEST(AccessRulesTest, OnlyTypesAndTeamsChangeWhatSomeoneMayRead)
{
    using List = Platform::EmbeddedStore::WriteList;
    // The type makes an account an administrator, who may read the root.
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "users/p1/type", 1 } }));
    // Removing a parent counts as well, because the types below it go with it.
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "users", nullptr } }));
    // The member node holds the team, and with it the right to read that team's channel.
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "matches/m1/members/p1", nullptr } }));
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "", nullptr } }));
    // A position lies beside the team and not above it, so the frequent moves of a player leave
    // the rights as they were.
    EXPECT_FALSE(AccessRules::MayChangeReadRights(List { { "matches/m1/members/p1/latitude", 1 } }));
    EXPECT_FALSE(AccessRules::MayChangeReadRights(List { { "users/p1/name", "x" } }));
}

}
