// The access rules of the served tree, judged on a small tree: one administrator,
// two players in match m1 (p1 in team 1, p2 in team 2), an empty match m2 and an
// account p3 without a profile.
#include "platform/backend/embedded/MemoryTree.h"
#include "server/AccessRules.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {
using Platform::Json;
using Server::AccessRules;

// Builds the tree on which the rules for writing and reading are judged. The tests put a user id
// with a list of writes, or with a path, to AccessRules and compare the answer with an expected
// flag. A further test asks about a list of writes alone, without a tree or a user, to learn
// whether it could alter what someone may read. Details of the tree decide many rows, such as the
// two deaths of p1 and the entries under joinedMatches that mirror the members of m1.
Platform::MemoryTree Fixture()
{
    Platform::MemoryTree tree;
    tree.Replace("", Json::parse(R"({
        "users": { "admin": { "name": "A", "type": 1 }, "p1": { "name": "One", "type": 0 }, "p2": { "name": "Two", "type": 0 } },
        "matches": {
            "m1": { "name": "Field", "statusCode": 1, "members": { "p1": { "team": 1, "role": 0, "latitude": 1.5, "deaths": 2 }, "p2": { "team": 2 } } },
            "m2": { "name": "Empty" }
        },
        "joinedMatches": { "p1": { "m1": true }, "p2": { "m1": true } },
        "messages": { "m1_A": { "k1": { "userId": "p1", "message": "hello" } } },
        "notifs": { "m1": { "p1": { "n1": { "text": "hit" } } } },
        "zones": { "z1": { "name": "Zone" } },
        "mapCenter": { "latitude": 1 }
    })"));
    return tree;
}

// One question to the rules. The writes form a single unit, each a path with its new value, where
// null removes the node; the text names the row when it fails.
struct WriteCase {
    const char* what;
    const char* userId;
    Platform::EmbeddedStore::WriteList writes;
    bool allowed;
};

// A list is judged by its combined result. A message sent as three separate leaves passes because
// together they form a node that names p1 as its sender. Joining works the same way: the member
// node and the joined entry are accepted in one list, and either of them alone is refused.
TEST(AccessRulesTest, WritesAreJudgedOnTheTreeAsTheWholeWriteLeavesIt)
{
    auto tree = Fixture();
    // Several pairs of rows turn on what was there before. p1 may rewrite its whole member node
    // with deaths 2, the stored value, but not with deaths 0, and removing the deaths is refused
    // as well. Likewise p1 may not drop its stored type 0, while p3, which has no profile yet, may
    // create one without a type. In the last row one refused write turns down the whole list,
    // although the other would pass alone.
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
        { "leaving removes both", "p1", { { "matches/m1/members/p1", nullptr }, { "joinedMatches/p1/m1", nullptr } }, true },
        { "leaving keeps the joined entry", "p1", { { "matches/m1/members/p1", nullptr } }, false },
        { "a message in its own channel", "p1", { { "messages/m1_A/k2", { { "userId", "p1" }, { "message", "hi" } } } }, true },
        { "a message written leaf by leaf", "p1", { { "messages/m1_A/k2/userId", "p1" }, { "messages/m1_A/k2/message", "hi" }, { "messages/m1_A/k2/time", 5 } }, true },
        { "a message in the other team's channel", "p1", { { "messages/m1_B/k2", { { "userId", "p1" } } } }, false },
        { "a message signed as someone else", "p1", { { "messages/m1_A/k2", { { "userId", "p2" } } } }, false },
        { "a message of an account outside the match", "p3", { { "messages/m1_A/k2", { { "userId", "p3" } } } }, false },
        { "editing an existing message", "p1", { { "messages/m1_A/k1/message", "changed" } }, false },
        { "an allowed write with a refused one", "p1", { { "matches/m1/members/p1/latitude", 2 }, { "matches/m1/name", "x" } }, false },
    };
    // Asking does not carry the write out: p1 is allowed to leave m1 in one row and still counts
    // as a member for the message rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(AccessRules::MayWrite(tree, c.userId, c.writes), c.allowed) << c.what;
}

// A read covers everything below its path, so a player is refused a parent that also holds other
// players' entries: p1 may read notifs/m1/p1 but not notifs/m1.
TEST(AccessRulesTest, PlayersReadTheSharedTreeTheirOwnEntriesAndTheirTeamsChannel)
{
    auto tree = Fixture();
    struct ReadCase {
        const char* userId;
        const char* path;
        bool allowed;
    };
    // The channel ending in _A goes with team 1 and the one ending in _B with team 2, which is why
    // p1 and p2 get opposite answers for m1_B. p3 is in no team of m1 and gets neither. A
    // top-level name the rules do not know is refused to a player, while the administrator may
    // read from the root down.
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
    for (const auto& c : cases)
        EXPECT_EQ(AccessRules::MayRead(tree, c.userId, c.path), c.allowed) << c.userId << " reads /" << c.path;
}

// Only the list of writes is passed in, so the answer cannot depend on the stored values. It says
// that rights may change, not that they do.
TEST(AccessRulesTest, OnlyTypesAndTeamsChangeWhatSomeoneMayRead)
{
    using List = Platform::EmbeddedStore::WriteList;
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "users/p1/type", 1 } }));
    // A write above a type counts too, since removing users removes every type below it; the same
    // goes for the root.
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "users", nullptr } }));
    // Removing the member node removes its team, and with it the right to the team's channel.
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "matches/m1/members/p1", nullptr } }));
    EXPECT_TRUE(AccessRules::MayChangeReadRights(List { { "", nullptr } }));
    // Position reports touch neither a type nor a team, so they must answer no, as a change of
    // name does.
    EXPECT_FALSE(AccessRules::MayChangeReadRights(List { { "matches/m1/members/p1/latitude", 1 } }));
    EXPECT_FALSE(AccessRules::MayChangeReadRights(List { { "users/p1/name", "x" } }));
}

}
