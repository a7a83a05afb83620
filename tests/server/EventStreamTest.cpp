// Event streams against a running server: the first put, then one event per write
// in commit order, query windows kept exact, and cancel when reading is no longer
// allowed or the server stops.
#include "ServerTestSupport.h"
#include "server/identity/IdTokens.h"

#include <gtest/gtest.h>

namespace {
using namespace ServerTesting;
using nlohmann::json;

// GoogleTest builds a new fixture object for each test, so each one talks to its own ServerFixture
// and starts without the writes of the test before.
class EventStreamTest : public ::testing::Test {
protected:
    // The callers here drop the reply, so a write that was refused shows up only later, as a
    // missing or different event.
    Reply Admin(const std::string& method, const std::string& path, const std::string& body = {})
    {
        return server.Database(server.Administrator(), method, path, body, "print=silent");
    }
    // The token travels in the auth parameter, and any further parameters follow an ampersand, so
    // the caller passes them already percent-encoded.
    std::unique_ptr<EventStream> Open(const Account& account, const std::string& path, const std::string& query = {})
    {
        return std::make_unique<EventStream>(server.Port(), "/" + path + ".json?auth=" + account.idToken + (query.empty() ? "" : "&" + query));
    }
    // Takes exactly one event off the stream, so the calls must stand in the order of the writes.
    // The name is asserted first because a cancel carries a plain string, in which no path can be
    // looked up. A failed ASSERT leaves only this helper; a caller that wants to stop must ask
    // HasFatalFailure itself. A nullptr for data becomes JSON null, which stands for nothing at
    // that path.
    static void ExpectEvent(EventStream& stream, const std::string& name, const std::string& path, const json& data, const std::string& what)
    {
        auto event = stream.Next();
        ASSERT_EQ(event.name, name) << what << ": " << event.data;
        auto body = event.Json();
        EXPECT_EQ(body["path"], path) << what;
        EXPECT_EQ(body["data"], data) << what;
    }

    // Outlives the streams a test opens: those are locals of the test body and are destroyed
    // before the fixture's members.
    ServerFixture server;
};

TEST_F(EventStreamTest, EveryWriteThatTouchesTheLocationArrivesInCommitOrder)
{
    Admin("PUT", "matches/m0", R"({"name":"Old"})");
    auto stream = Open(server.Administrator(), "matches");
    EXPECT_EQ(stream->StatusLine(), "HTTP/1.1 200 OK");
    ExpectEvent(*stream, "put", "/", json::parse(R"({"m0":{"name":"Old"}})"), "the whole location first");

    Admin("PUT", "matches/m1", R"({"name":"Field"})");
    ExpectEvent(*stream, "put", "/m1", json::parse(R"({"name":"Field"})"), "a write below");
    // The event repeats the update as it was sent, with its slash-separated key and the null that
    // removes the name, not the merged match.
    Admin("PATCH", "matches/m1", R"({"members/p1/team":1,"name":null})");
    ExpectEvent(*stream, "patch", "/m1", json::parse(R"({"members/p1/team":1,"name":null})"), "an update below");
    // No event is expected for this write. Any sent by mistake would be the next one read and fail
    // the check after the following update.
    Admin("PUT", "zones/z1", R"({"name":"Gate"})");
    // Only the keys below the stream's location may reach it, with that location cut off:
    // "matches/m2/name" arrives as "m2/name", and the key for z2 is dropped.
    Admin("PATCH", "", R"({"matches/m2/name":"Hill","zones/z2/name":"Wall"})");
    ExpectEvent(*stream, "patch", "/", json::parse(R"({"m2/name":"Hill"})"), "an update above, without the zone write before it");
    // Here the key is the location itself, so its whole value is replaced. That is why a PATCH
    // arrives as a put at "/", and m0 to m2 are gone.
    Admin("PATCH", "", R"({"matches":{"m3":{"name":"New"}}})");
    ExpectEvent(*stream, "put", "/", json::parse(R"({"m3":{"name":"New"}})"), "a write above");
    Admin("DELETE", "matches/m3");
    ExpectEvent(*stream, "put", "/m3", nullptr, "a removal");

    // All fifty writes are done before the first event is read, so events have to queue up without
    // being merged or reordered.
    for (int i = 0; i < 50; ++i)
        Admin("PUT", "matches/counter", std::to_string(i));
    for (int i = 0; i < 50 && !HasFatalFailure(); ++i)
        ExpectEvent(*stream, "put", "/counter", i, "write " + std::to_string(i));
}

TEST_F(EventStreamTest, AQueryStreamKeepsItsWindowExact)
{
    Admin("PUT", "matches", R"({"a":{"statusCode":1},"b":{"statusCode":2}})");
    // Decoded, this asks for orderBy="statusCode" and equalTo=1, so of the two children only a is
    // in the window.
    auto stream = Open(server.Administrator(), "matches", "orderBy=%22statusCode%22&equalTo=1");
    ExpectEvent(*stream, "put", "/", json::parse(R"({"a":{"statusCode":1}})"), "the window first");
    // b goes from 2 to 1 and enters. The client has never seen the rest of b, so the whole window
    // is sent again instead of the single changed value.
    Admin("PUT", "matches/b/statusCode", "1");
    ExpectEvent(*stream, "put", "/", json::parse(R"({"a":{"statusCode":1},"b":{"statusCode":1}})"), "a child entered");
    Admin("PUT", "matches/c/statusCode", "3");
    // a goes from 1 to 2 and leaves. Since this is the next event read, it also proves that c,
    // added with 3, sent none.
    Admin("PUT", "matches/a/statusCode", "2");
    ExpectEvent(*stream, "put", "/", json::parse(R"({"b":{"statusCode":1}})"), "a write outside the window sends nothing; one leaving it does");
    Admin("PUT", "matches/b/members/p1/latitude", "1.5");
    ExpectEvent(*stream, "put", "/b/members/p1/latitude", 1.5, "a write inside a child that stays is sent as it was made");
    // c still has 3 and is outside, so its new name must not appear, while b comes with everything
    // written to it so far.
    Admin("PATCH", "", R"({"matches/b/name":"Bee","matches/c/name":"Sea"})");
    ExpectEvent(*stream, "put", "/", json::parse(R"({"b":{"statusCode":1,"name":"Bee","members":{"p1":{"latitude":1.5}}}})"), "one that reaches several children");
}

TEST_F(EventStreamTest, StreamsEndWithCancelWhenReadingIsNotOrNoLongerAllowed)
{
    Admin("PUT", "matches/m1/members/placeholder/team", "1");
    auto player = server.SignUp("streamer");
    // The path ends in an id that is not the player's. The refusal comes as an event in place of
    // the first put.
    auto refused = Open(player, "joinedMatches/someoneElse");
    auto event = refused->Next();
    EXPECT_EQ(event.name, "cancel");
    EXPECT_EQ(event.Json(), "Permission denied");
    EXPECT_EQ(refused->Next().name, "closed");

    // Must come before the stream is opened, because reading the channel depends on the player's
    // team in the match.
    Admin("PUT", "matches/m1/members/" + player.userId, R"({"team":1})");
    auto channel = Open(player, "messages/m1_A");
    ExpectEvent(*channel, "put", "/", nullptr, "its own team's channel");
    Admin("PUT", "messages/m1_A/k1", R"({"userId":"x","message":"hi"})");
    ExpectEvent(*channel, "put", "/k1", json::parse(R"({"userId":"x","message":"hi"})"), "a message");
    // Nothing below messages changes here. The cancel shows that a write elsewhere makes the
    // server judge the open stream's right to read again.
    Admin("PUT", "matches/m1/members/" + player.userId + "/team", "2");
    event = channel->Next();
    EXPECT_EQ(event.name, "cancel") << "the team changed";
    EXPECT_EQ(event.Json(), "Permission denied");
}

TEST_F(EventStreamTest, AStreamEndsWithAuthRevokedWhenItsTokenExpires)
{
    // A token that, with the leeway, has about two seconds left.
    auto now = Server::IdTokens::NowSeconds();
    // A copy, so the fixture's administrator keeps its own token.
    Account shortLived = server.Administrator();
    // Expiry is issue time plus lifetime, here now - leeway + 2. The leeway on top of that makes
    // the token acceptable until about now + 2.
    shortLived.idToken = server.Instance().Tokens().Issue(shortLived.userId, "admin@quorvane.local", now - Server::IdTokens::LifetimeSeconds - Server::IdTokens::LeewaySeconds + 2);
    auto stream = Open(shortLived, "zones");
    ExpectEvent(*stream, "put", "/", nullptr, "the first put");
    // No write happens in between, so this call has to wait through the remaining two seconds.
    auto event = stream->Next();
    EXPECT_EQ(event.name, "auth_revoked");
    EXPECT_EQ(event.Json(), "Auth token is expired");
    EXPECT_EQ(stream->Next().name, "closed");
}

TEST_F(EventStreamTest, StoppingTheServerCancelsOpenStreams)
{
    auto stream = Open(server.Administrator(), "zones");
    // Reading the first put makes sure the stream is established before the server stops.
    ExpectEvent(*stream, "put", "/", nullptr, "the first put");
    server.Instance().Stop();
    auto event = stream->Next();
    EXPECT_EQ(event.name, "cancel");
    EXPECT_EQ(event.Json(), "The server is stopping.");
}

}

namespace {
TEST_F(EventStreamTest, EveryOneOfManyStreamsOnOneLocationGetsEveryEvent)
{
    constexpr int count = 400;
    std::vector<std::unique_ptr<EventStream>> streams;
    for (int i = 0; i < count; ++i)
        streams.push_back(Open(server.Administrator(), "zones"));
    // Reading every first put before any write keeps the writes from being folded into it, and has
    // all 400 streams open at once.
    for (auto& stream : streams)
        ASSERT_EQ(stream->Next().name, "put") << "the first put";
    for (int write = 0; write < 3; ++write) {
        Admin("PUT", "zones/z1", std::to_string(write));
        for (int i = 0; i < count && !HasFatalFailure(); ++i)
            ExpectEvent(*streams[i], "put", "/z1", write, "stream " + std::to_string(i) + ", write " + std::to_string(write));
    }
}
}
