// What the REST reference documents beyond plain reads and writes: ETags, method
// overrides, server values, arrays, the shapes of an answer and the limits of a
// request, each against the reference's documented answers.
#include "ServerTestSupport.h"
#include "server/ServerValues.h"

#include <gtest/gtest.h>

namespace {
using namespace ServerTesting;
using nlohmann::json;

// Asks for the ETag in the reply; without this header the server leaves it out even when it has
// one.
const std::vector<std::string> withEtag = { "X-Firebase-ETag: true" };

// GoogleTest builds a new fixture object for each test, so each test starts with its own server,
// and paths written in one are not seen by another.
class RestReferenceTest : public ::testing::Test {
protected:
    // Sends the request as the administrator. The tests use it to prepare data and to look at the
    // stored result, including data that a player's own request tried to change.
    Reply Admin(const std::string& method, const std::string& path, const std::string& body = {}, const std::string& query = {},
        const std::vector<std::string>& headers = {})
    {
        return server.Database(server.Administrator(), method, path, body, query, headers);
    }

    ServerFixture server;
};

// Follows one node through its ETags: the tag of the value 1, a refused write, a write that
// matches, then a delete. The steps depend on each other, since each uses the tag left by an
// earlier one.
TEST_F(RestReferenceTest, ETagsMakeWritesConditional)
{
    auto first = Admin("PUT", "etag/a", "1", {}, withEtag);
    ASSERT_EQ(first.status, 200) << first.body;
    auto etag = first.Header("ETag");
    // Header gives "(absent)" for a header that was not sent, so this rules out a reply without an
    // ETag before the tag is used in later conditions.
    ASSERT_NE(etag, "(absent)");
    EXPECT_EQ(Admin("GET", "etag/a", {}, {}, withEtag).Header("ETag"), etag);
    EXPECT_EQ(Admin("GET", "etag/a").Header("ETag"), "(absent)") << "only when asked";

    // A failed condition answers 412 with the current value and its ETag, so a client can work out
    // its change again and retry without another read.
    auto stale = Admin("PUT", "etag/a", "2", {}, { "X-Firebase-ETag: true", "if-match: not-the-etag" });
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(stale.body, "1") << "the current value";
    EXPECT_EQ(stale.Header("ETag"), etag);
    EXPECT_EQ(Admin("GET", "etag/a").body, "1") << "nothing was written";

    // The tag sent matches the stored 1, so the write goes through. The ETag in the reply already
    // belongs to the new value 2, which lets a client chain its next conditional write.
    auto matching = Admin("PUT", "etag/a", "2", {}, { "X-Firebase-ETag: true", "if-match: " + etag });
    EXPECT_EQ(matching.status, 200);
    EXPECT_NE(matching.Header("ETag"), etag);
    EXPECT_EQ(Admin("GET", "etag/a", {}, {}, withEtag).Header("ETag"), matching.Header("ETag")) << "the new ETag is the stored value's";

    // "null_etag" is the tag of an empty place, which makes this a create-only write. The first
    // PUT finds nothing and succeeds; the second finds "new" and gets 412.
    EXPECT_EQ(Admin("PUT", "etag/b", "\"new\"", {}, { "if-match: null_etag" }).status, 200) << "null_etag: only where nothing is";
    EXPECT_EQ(Admin("PUT", "etag/b", "\"again\"", {}, { "if-match: null_etag" }).status, 412);
    // The node now holds 2, so the tag of the value 1 no longer fits and the delete is refused.
    // The tag returned by the matching write is the one that works.
    EXPECT_EQ(Admin("DELETE", "etag/a", {}, {}, { "if-match: " + etag }).status, 412);
    EXPECT_EQ(Admin("DELETE", "etag/a", {}, {}, { "if-match: " + matching.Header("ETag") }).status, 200);
    EXPECT_EQ(Admin("GET", "etag/a").body, "null");
    EXPECT_EQ(Admin("GET", "etag/b", {}, {}, { "if-match: null_etag" }).status, 400) << "a read takes no if-match";
}

TEST_F(RestReferenceTest, APostWithAMethodOverrideIsThatMethodForTheRulesToo)
{
    struct Case {
        const char* how;
        std::vector<std::string> headers;
        std::string query;
        const char* body;
        const char* after;
    };
    // The cases run in order on one node and build on each other: the PUT leaves {"a":1}, the
    // PATCH adds "b" beside it, the DELETE empties the node, and the last PUT starts from nothing.
    // Moving a case changes what the next one must expect.
    const Case cases[] = {
        { "PUT by header", { "X-HTTP-Method-Override: PUT" }, {}, R"({"a":1})", R"({"a":1})" },
        { "PATCH by header", { "X-HTTP-Method-Override: PATCH" }, {}, R"({"b":2})", R"({"a":1,"b":2})" },
        { "DELETE by header", { "X-HTTP-Method-Override: DELETE" }, {}, "", "null" },
        { "PUT by query", {}, "x-http-method-override=PUT", R"({"c":3})", R"({"c":3})" },
    };
    for (const auto& c : cases) {
        auto reply = Admin("POST", "override/node", c.body, c.query, c.headers);
        EXPECT_EQ(reply.status, 200) << c.how << ": " << reply.body;
        EXPECT_EQ(Admin("GET", "override/node").body, c.after) << c.how;
    }
    // The override covers writing methods only; naming GET is refused instead of being answered as
    // a read.
    EXPECT_EQ(Admin("POST", "override/node", "{}", {}, { "X-HTTP-Method-Override: GET" }).status, 400);

    // As a push child of the profile, {"type":1} is any other key; as a PUT it is a
    // player making itself an administrator.
    auto player = server.SignUp("override");
    // The player may write its own profile with type 0, which shows that the refusal below is
    // caused by the type and not by the path or the sign-in.
    ASSERT_EQ(server.Database(player, "PUT", "users/" + player.userId, R"({"name":"P","type":0})").status, 200);
    EXPECT_EQ(server.Database(player, "POST", "users/" + player.userId, R"({"name":"P","type":1})", {}, { "X-HTTP-Method-Override: PUT" }).status, 401);
    EXPECT_EQ(Admin("GET", "users/" + player.userId + "/type").body, "0");
}

TEST_F(RestReferenceTest, ServerValuesAreResolvedInEveryWrite)
{
    // Taken before the write, so the stored timestamp can be checked against a lower bound instead
    // of an exact time.
    auto before = Server::ServerValues::NowMilliseconds();
    auto put = Admin("PUT", "values/a", R"({"at":{".sv":"timestamp"},"n":{".sv":{"increment":2}}})");
    ASSERT_EQ(put.status, 200) << put.body;
    auto stored = Admin("GET", "values/a").Json();
    ASSERT_TRUE(stored["at"].is_number_integer()) << stored.dump();
    EXPECT_GE(stored["at"].get<std::int64_t>(), before);
    EXPECT_EQ(stored["n"], 2) << "an increment of nothing is n";
    EXPECT_EQ(put.Json(), stored) << "the answer is the data written";

    // The increment works on the stored 2 and gives 5. The key "b/c" is a path inside the patch,
    // and with nothing stored there the result is the increment itself, -1.5.
    ASSERT_EQ(Admin("PATCH", "values/a", R"({"n":{".sv":{"increment":3}},"b/c":{".sv":{"increment":-1.5}}})").status, 200);
    EXPECT_EQ(Admin("GET", "values/a/n").body, "5");
    EXPECT_EQ(Admin("GET", "values/a/b/c").body, "-1.5");
    // Here the server value is the whole body of a push. The reply names only the new child, so
    // the child is read back to see that a number was stored and not the placeholder object.
    auto pushed = Admin("POST", "values/list", R"({".sv":"timestamp"})");
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_TRUE(Admin("GET", "values/list/" + pushed.Json()["name"].get<std::string>()).Json().is_number_integer());
    EXPECT_EQ(Admin("PUT", "values/a", R"({".sv":"tomorrow"})").status, 400);
}

TEST_F(RestReferenceTest, NodesWithIntegerKeysReadBackAsArrays)
{
    struct Case {
        const char* written;
        const char* read;
        const char* query;
    };
    // A node reads back as an array when its keys are plain whole numbers and at least half of the
    // slots up to the largest are filled. {"1":"x"} fills one slot of two and becomes [null,"x"];
    // {"3":"x"} fills one of four and stays an object. The rule applies at each depth, so a nested
    // {"0":true} becomes [true], and format=export turns it off.
    const Case cases[] = {
        { R"(["a","b","c"])", R"(["a","b","c"])", "" },
        { R"({"0":"a","2":"c"})", R"(["a",null,"c"])", "" },
        { R"({"1":"x"})", R"([null,"x"])", "" }, // exactly half filled
        { R"({"3":"x"})", R"({"3":"x"})", "" },
        { R"({"0":"a","01":"b"})", R"({"0":"a","01":"b"})", "" }, // a leading zero is a text
        { R"({"0":"a","-1":"b"})", R"({"-1":"b","0":"a"})", "" },
        { R"({"list":["x",{"0":true}]})", R"({"list":["x",[true]]})", "" },
        { R"(["a","b"])", R"({"0":"a","1":"b"})", "format=export" },
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Admin("PUT", "arrays/node", c.written).status, 200) << c.written;
        // Compared as parsed JSON, so spacing and the order of members do not matter, while array
        // against object still does.
        EXPECT_EQ(Admin("GET", "arrays/node", {}, c.query).Json(), json::parse(c.read)) << c.written << " " << c.query;
    }
}

TEST_F(RestReferenceTest, QueriesOrderAsTheSdksDo)
{
    ASSERT_EQ(Admin("PUT", "order/texts", R"({"p":"a","q":"a\ud83d\ude00","r":"a\uf8ff","s":"b"})").status, 200);
    auto prefix = Admin("GET", "order/texts", {}, "orderBy=%22$value%22&startAt=%22a%22&endAt=%22a%5Cuf8ff%22");
    EXPECT_EQ(prefix.Json(), json::parse(R"({"p":"a","q":"a\ud83d\ude00","r":"a\uf8ff"})")) << "the documented prefix search";
    // As numbers the keys are -0 (0), 1 and 007 (7), with the text "x" after them, so the first
    // two are "-0" and "1". A plain text order would put "007" before "1".
    ASSERT_EQ(Admin("PUT", "order/keys", R"({"007":1,"1":2,"-0":3,"x":4})").status, 200);
    auto first = Admin("GET", "order/keys", {}, "orderBy=%22$key%22&limitToFirst=2");
    EXPECT_EQ(first.Json(), json::parse(R"({"-0":3,"1":2})")) << "\"-0\" is 0 and \"007\" is 7";
}

TEST_F(RestReferenceTest, AnswersTakeTheShapeTheQueryAsksFor)
{
    ASSERT_EQ(Admin("PUT", "shape", R"({"a":1})").status, 200);
    struct Case {
        const char* query;
        long status;
        const char* body; // null: not compared
        const char* header;
        const char* headerValue;
    };
    // 900000ms is 15 minutes and is accepted, while 16min is refused, as are zero and a text that
    // is no duration. The callback may be a dotted name but not an expression with parentheses.
    // The space in the download name is dropped from the file name in the header.
    const Case cases[] = {
        { "print=pretty", 200, "{\n  \"a\": 1\n}", "Content-Type", "application/json; charset=utf-8" },
        { "print=silent", 204, "", "Content-Type", "(absent)" },
        { "callback=game.onValue", 200, R"(game.onValue({"a":1});)", "Content-Type", "application/javascript; charset=utf-8" },
        { "download=field%20day.json", 200, R"({"a":1})", "Content-Disposition", "attachment; filename=\"fieldday.json\"" },
        { "timeout=10s", 200, R"({"a":1})", "Content-Type", "application/json; charset=utf-8" },
        { "timeout=900000ms", 200, nullptr, nullptr, nullptr },
        { "callback=alert(1)", 400, nullptr, nullptr, nullptr },
        { "timeout=0s", 400, nullptr, nullptr, nullptr },
        { "timeout=16min", 400, nullptr, nullptr, nullptr },
        { "timeout=soon", 400, nullptr, nullptr, nullptr },
        { "format=csv", 400, nullptr, nullptr, nullptr },
        { "orderBy=%22$priority%22", 400, nullptr, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        auto reply = Admin("GET", "shape", {}, c.query);
        EXPECT_EQ(reply.status, c.status) << c.query << ": " << reply.body;
        // A null body means the case checks only the status; comparing a std::string with a null
        // char pointer would be undefined.
        if (c.body) {
            EXPECT_EQ(reply.body, c.body) << c.query;
        }
        if (c.header) {
            EXPECT_EQ(reply.Header(c.header), c.headerValue) << c.query;
        }
    }
    // A 400 could come from another fault in the query, so the message is checked to show that the
    // priority order is what was refused.
    EXPECT_NE(Admin("GET", "shape", {}, "orderBy=%22$priority%22").body.find("Priorities are not supported"), std::string::npos);
}

TEST_F(RestReferenceTest, WritesAreHeldToTheirSizeLimitAndPrioritiesAreRefusedByName)
{
    // 70 * 1024 letters and two quotes make 71682 bytes, a size between the two limits: "tiny"
    // refuses it and "small" lets the same body through.
    std::string large = "\"" + std::string(70 * 1024, 'x') + "\"";
    auto tooBig = Admin("PUT", "limits/a", large, "writeSizeLimit=tiny");
    EXPECT_EQ(tooBig.status, 400);
    EXPECT_EQ(tooBig.Json()["error"], "WRITE_TOO_BIG: Data to write exceeds the maximum size that can be modified with a single request.");
    EXPECT_EQ(Admin("PUT", "limits/a", large, "writeSizeLimit=small").status, 200);
    // An unknown limit name is refused, even though the one-byte body would fit; it does not fall
    // back to a default.
    EXPECT_EQ(Admin("PUT", "limits/a", "1", "writeSizeLimit=enormous").status, 400);
    EXPECT_EQ(Admin("PUT", "limits/a", "1", "print=silent").status, 204);

    // The second body hides ".priority" one level down beside a ".value", so a look at only the
    // top level of the data would miss it.
    for (const char* body : { R"({".priority":1})", R"({"b":{".value":2,".priority":1}})" }) {
        auto refused = Admin("PUT", "limits/p", body);
        EXPECT_EQ(refused.status, 400) << body;
        EXPECT_NE(refused.body.find("Priorities are not supported"), std::string::npos) << body << ": " << refused.body;
    }
}

}
