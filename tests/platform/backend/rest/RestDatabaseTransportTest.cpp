/*
 * Checks the database transport at the level of HTTP: the methods, paths, parameters and bodies it
 * sends, the errors it makes of refusals, and the moments at which it refreshes its token. Each
 * test first calls Serve, which starts the fake and builds a signed-in transport for it. The test
 * then waits for its tasks before it reads the list of requests the fake recorded. Writes that
 * break the tree's rules must fail without appearing in that list.
 */
#include "RestTestSupport.h"

#include "platform/backend/DatabaseError.h"

#include <nlohmann/json.hpp>

using namespace Platform;
using namespace RestTesting;

namespace {

class RestDatabaseTransportTest : public RestFixture { };

TEST_F(RestDatabaseTransportTest, ReadsAndWritesSpeakTheProtocolOverOneConnection)
{
    Serve([](const FakeRequest& request) {
        // The answer ignores the query and returns all three children with m2 first, so filtering
        // and ordering done by the client become visible.
        if (request.method == "GET")
            return FakeResponse::Json(200, R"({"m2":{"s":1,"tags":["a","b"]},"m1":{"s":0},"m3":{"s":1}})");
        return FakeResponse::Json(204, "");
    });
    QueryParams query;
    query.order = QueryOrder::ByChild;
    query.orderChild = "s";
    query.equalTo = DatabaseValue(1);
    // With s equal to 1, m1 (s is 0) falls out. m2 and m3 tie on s and follow each other by key,
    // and the limit of 2 keeps both.
    query.limitToLast = 2;
    auto read = transport->Get("matches", query);
    ASSERT_TRUE(Wait(read));
    ASSERT_TRUE(read.IsCompletedSuccessfully()) << read.Error().message;
    EXPECT_EQ(read.Result().Key(), "matches");
    EXPECT_EQ(read.Result().GetRawJsonValue(), R"({"m2":{"s":1,"tags":{"0":"a","1":"b"}},"m3":{"s":1}})")
        << "the client orders and bounds the children itself and stores arrays as objects";

    // The space in the path must arrive as %20. The empty object and the null hold no data in the
    // tree, so the body sent has only name and score.
    ASSERT_TRUE(Wait(transport->Set("users/a b", R"({"name":"N","empty":{},"gone":null,"score":14.55})")));
    // Writing null is a removal and goes out as DELETE instead of PUT.
    ASSERT_TRUE(Wait(transport->Set("users/u2", "null")));
    // An empty path means the root, hence "/.json", and each key is a path below it. The float is
    // a trap: widened to double, 14.55f is about 14.5500002, yet the body must say 14.55. The null
    // stays in a patch, since it is what removes the old value.
    ASSERT_TRUE(Wait(transport->Update({}, { { "matches/m1/statusCode", 1 }, { "matches/m1/x", 14.55f }, { "matches/m1/old", nullptr } })));

    auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/matches.json");
    EXPECT_EQ(requests[0].Parameter("orderBy"), R"("s")");
    EXPECT_EQ(requests[0].Parameter("equalTo"), "1");
    EXPECT_EQ(requests[0].Parameter("limitToLast"), "2");
    EXPECT_EQ(requests[0].Parameter("auth"), "id-1");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, "/users/a%20b.json");
    EXPECT_EQ(requests[1].Parameter("print"), "silent");
    EXPECT_EQ(requests[1].body, R"({"name":"N","score":14.55})") << "sent in the form the tree stores";
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].path, "/users/u2.json");
    EXPECT_EQ(requests[3].method, "PATCH");
    EXPECT_EQ(requests[3].path, "/.json");
    EXPECT_EQ(requests[3].body, R"({"matches/m1/statusCode":1,"matches/m1/x":14.55,"matches/m1/old":null})");
    // Each call was waited for before the next began, so one connection can carry all four.
    for (const auto& request : requests)
        EXPECT_EQ(request.connection, 1) << request.method << ": the connection is kept alive";
}

TEST_F(RestDatabaseTransportTest, RefusalsBecomeTheTreesErrors)
{
    struct Case {
        int status;
        const char* body;
        const char* code;
        const char* message;
    };
    // Status 400 alone does not decide the code: the text about orderBy gives InvalidQuery, the
    // one about parsing InvalidJson. Without a JSON error in the body, the message is made from
    // the status number. The line break inside "disk\nfull" comes out as a space, which keeps the
    // message on one line.
    const Case cases[] = {
        { 400, R"({"error":"Invalid data; couldn't parse JSON object, array, or value."})", DatabaseError::InvalidJson,
            "Invalid data; couldn't parse JSON object, array, or value." },
        { 400, R"({"error":"orderBy must be defined when other query parameters are defined"})", DatabaseError::InvalidQuery,
            "orderBy must be defined when other query parameters are defined" },
        { 401, R"({"error":"Permission denied"})", DatabaseError::PermissionDenied, "Permission denied" },
        { 404, "", DatabaseError::StoreUnavailable, "The database answered with status 404." },
        { 500, R"({"error":"disk\nfull"})", DatabaseError::InternalError, "disk full" },
        { 503, "<html>busy</html>", DatabaseError::NetworkError, "The database answered with status 503." },
    };
    std::atomic<int> next { 0 };
    Serve([&](const FakeRequest&) {
        const auto& entry = cases[next.load()];
        return FakeResponse::Json(entry.status, entry.body);
    });
    for (const auto& entry : cases) {
        // The write itself is valid, so whatever error comes back stems from the server's answer.
        auto write = transport->Set("zones/z1", "1");
        ASSERT_TRUE(Wait(write));
        ASSERT_TRUE(write.IsFaulted()) << entry.status;
        EXPECT_EQ(write.Error().code, entry.code) << entry.status << " " << entry.body;
        EXPECT_EQ(write.Error().message, entry.message) << entry.status << " " << entry.body;
        ++next;
    }
}

TEST_F(RestDatabaseTransportTest, WritesTheTreeWouldRefuseAreNeverSent)
{
    Serve([](const FakeRequest&) { return FakeResponse::Json(204, ""); });
    struct Case {
        Task<> write;
        const char* code;
    };
    // The writes start while this array is being built; the loop below only waits for them. A dot
    // or # may not stand in a key, and an empty path names no child. Updating "a" and "a/b"
    // together is refused because the second lies inside the first, so the result would depend on
    // the order.
    Case cases[] = {
        { transport->Set("a", "{not json"), DatabaseError::InvalidJson },
        { transport->Set("a", R"({"b.c":1})"), DatabaseError::InvalidPath },
        { transport->Update({}, { { "a", 1 }, { "a/b", 2 } }), DatabaseError::InvalidData },
        { transport->Update({}, { { "a/#", 1 } }), DatabaseError::InvalidPath },
        { transport->Update({}, { { "", 1 } }), DatabaseError::InvalidPath },
    };
    for (auto& entry : cases) {
        ASSERT_TRUE(Wait(entry.write));
        EXPECT_TRUE(entry.write.IsFaulted()) << entry.code;
        EXPECT_EQ(entry.write.Error().code, entry.code);
    }
    // An update without children has nothing to send, but its task must still complete.
    ASSERT_TRUE(Wait(transport->Update({}, {})));
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(RestDatabaseTransportTest, AnUnreachableServerIsANetworkErrorThatKeepsTheTokenSecret)
{
    Serve([](const FakeRequest&) { return FakeResponse::Json(200, "null"); });
    // Serve has already given the transport this server's address, so from here on nothing answers
    // there.
    server.reset();
    auto read = transport->Get("users/u1", {});
    ASSERT_TRUE(Wait(read));
    ASSERT_TRUE(read.IsFaulted());
    EXPECT_EQ(read.Error().code, DatabaseError::NetworkError);
    // The token travels as a parameter of the request's address, so an error text that quoted the
    // address would carry it into logs.
    EXPECT_EQ(read.Error().message.find("id-1"), std::string::npos) << read.Error().message;
}

TEST_F(RestDatabaseTransportTest, TokensAreRefreshedBeforeTheyExpireAndOnceWhenTheServerSaysSo)
{
    std::atomic<int> refreshes { 0 };
    Serve([&](const FakeRequest& request) {
        if (request.path == "/v1/token") {
            ++refreshes;
            EXPECT_EQ(request.Parameter("key"), "api-key");
            EXPECT_EQ(request.body, "grant_type=refresh_token&refresh_token=refresh-1");
            // The count is already raised here, so the first refresh yields id-2 and the second
            // id-3.
            return RefreshedTo("id-" + std::to_string(refreshes.load() + 1));
        }
        // id-2 is refused even though it was just issued, which forces a second refresh within the
        // same read.
        if (request.Parameter("auth") == "id-2")
            return FakeResponse::Json(401, R"({"error":"Auth token is expired"})");
        return FakeResponse::Json(200, R"("ok")");
    });
    std::vector<std::string> seen;
    tokens->SetRefreshedHandler([&](const AuthSession& session) { seen.push_back(session.idToken); });

    // A token with less than the margin left is refreshed before it is sent.
    SignIn(std::chrono::seconds(120));
    auto first = transport->Get("a", {});
    ASSERT_TRUE(Wait(first));
    ASSERT_TRUE(first.IsCompletedSuccessfully()) << first.Error().message;
    EXPECT_EQ(refreshes, 2) << "id-2 was refused as expired, so the request went again with id-3";
    EXPECT_EQ(first.Result().GetRawJsonValue(), R"("ok")");
    EXPECT_EQ(seen, (std::vector<std::string> { "id-2", "id-3" })) << "the client hears of every refreshed token";

    auto requests = server->Requests();
    std::vector<std::string> sent;
    // Reduces every request to one word, so that the order of refreshes and attempts can be
    // compared as a list.
    for (const auto& request : requests)
        sent.push_back(request.path == "/v1/token" ? "refresh" : request.Parameter("auth"));
    EXPECT_EQ(sent, (std::vector<std::string> { "refresh", "id-2", "refresh", "id-3" }));

    auto second = transport->Get("a", {});
    ASSERT_TRUE(Wait(second));
    EXPECT_EQ(server->Requests().back().Parameter("auth"), "id-3") << "a fresh token is not refreshed again";
    // The count has not moved since the first read, so id-3 was reused.
    EXPECT_EQ(refreshes, 2);
}

}
