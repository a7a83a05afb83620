/*
 * Checks reading a match's recorded timeline over HTTP: the events and their pages, who may read
 * them and which requests are refused. Matches are written through the database interface, and
 * because the recording lags behind, WaitForEvents polls until enough events are there. Each test
 * has a fixture object and so a server of its own, which means that no match carries over from one
 * test to another.
 */
#include "ServerTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ServerTesting;
using namespace std::chrono_literals;

namespace {
class TimelineServiceTest : public ::testing::Test {
protected:
    // The token is already the first parameter, so a query must begin with "&".
    Reply Timeline(const Account& account, const std::string& match, const std::string& query = {})
    {
        return Send(server.BaseUrl(), "GET", "/quorvane/v1/matches/" + match + "/timeline?auth=" + account.idToken + query);
    }

    // The recording is written a moment after the writes: wait for `events` of it.
    nlohmann::json WaitForEvents(const std::string& match, std::size_t events)
    {
        // Gives up after 100 rounds of 50 ms, about 5 seconds plus the requests, and returns the
        // last answer even if it is short. Callers must therefore check the number of events
        // themselves.
        nlohmann::json body;
        for (int i = 0; i < 100; ++i) {
            auto reply = Timeline(server.Administrator(), match);
            body = reply.Json();
            // The status comes first so that error answers are not searched for events. If an
            // object lacks the key, this access adds a null, whose size is 0.
            if (reply.status == 200 && body["events"].size() >= events)
                break;
            std::this_thread::sleep_for(50ms);
        }
        return body;
    }

    ServerFixture server;
};

TEST_F(TimelineServiceTest, AdministratorsReadAStartedMatchPageByPage)
{
    auto& admin = server.Administrator();
    ASSERT_EQ(server.Database(admin, "PUT", "matches/m1", R"({"statusCode":0,"livesA":3,"livesB":3,"members":{"p1":{"team":1,"latitude":46.5,"longitude":6.5}}})").status, 200);
    // The match was stored with status 0; this change starts it.
    ASSERT_EQ(server.Database(admin, "PATCH", "matches/m1", R"({"statusCode":1})").status, 200);
    ASSERT_EQ(server.Database(admin, "PATCH", "matches/m1/members/p1", R"({"latitude":46.25})").status, 200);

    // lives, team, position, state, status 1, then the move.
    auto body = WaitForEvents("m1", 6);
    ASSERT_EQ(body["events"].size(), 6u) << body.dump();
    auto& moved = body["events"][5];
    EXPECT_EQ(moved["kind"], "position");
    EXPECT_EQ(moved["subject"], "p1");
    EXPECT_DOUBLE_EQ(moved["latitude"].get<double>(), 46.25);
    EXPECT_TRUE(body["subjects"].contains("p1"));
    EXPECT_TRUE(body["next"].is_null());

    // Six events with a limit of 4 make pages of 4 and 2. The first page's "next" goes back as
    // "after", and the last event of the second page must be the move seen above.
    auto first = Timeline(admin, "m1", "&limit=4").Json();
    ASSERT_EQ(first["events"].size(), 4u);
    ASSERT_TRUE(first["next"].is_number());
    auto rest = Timeline(admin, "m1", "&limit=4&after=" + std::to_string(first["next"].get<std::int64_t>())).Json();
    EXPECT_EQ(rest["events"].size(), 2u);
    EXPECT_EQ(rest["events"][1], moved);

    // One past the time of the last event, so nothing is left to return.
    auto future = Timeline(admin, "m1", "&from=" + std::to_string(moved["t"].get<std::int64_t>() + 1)).Json();
    EXPECT_TRUE(future["events"].empty());
}

TEST_F(TimelineServiceTest, RefusesPlayersStrangersAndBadQueries)
{
    auto player = server.SignUp("player");
    struct Case {
        Account account;
        std::string match;
        std::string query;
        long status;
    };
    // No match is ever written in this test. The 401, 403 and 400 for "m1" therefore show that
    // account and query are judged before the match is looked up, while a sound request for an
    // unknown match gets 404.
    for (auto& [account, match, query, status] : std::vector<Case> {
             { player, "m1", "", 403 },
             { Account {}, "m1", "", 401 },
             { server.Administrator(), "none", "", 404 },
             { server.Administrator(), "m1", "&limit=0", 400 },
             { server.Administrator(), "m1", "&from=soon", 400 },
         })
        EXPECT_EQ(Timeline(account, match, query).status, status) << match << query;
    // Even the administrator's token does not help, because the method itself is refused.
    EXPECT_EQ(Send(server.BaseUrl(), "DELETE", "/quorvane/v1/matches/m1/timeline?auth=" + server.Administrator().idToken).status, 405);
}
}
