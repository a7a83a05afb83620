// The realtime tree over REST against a running server: reads, writes, queries, the
// error texts, and input that must change nothing.
#include "ServerTestSupport.h"
#include "server/identity/IdTokens.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using namespace ServerTesting;
using nlohmann::json;

// Sends HTTP requests to a running server and checks status, body and the tree they leave behind.
// Most requests go through Admin, so that access rules do not get in the way, and Read fetches the
// result in a second request instead of relying on the answer to the write. RawStatusLine goes
// around the HTTP client for requests that a client would not send. Each test has its own fixture
// object and with it its own server.
class DatabaseServiceTest : public ::testing::Test {
protected:
    // The path goes without a leading slash or .json, as in "matches/m1", and the empty path is
    // the root; the query is given already percent-encoded.
    Reply Admin(const std::string& method, const std::string& path, const std::string& body = {}, const std::string& query = {})
    {
        return server.Database(server.Administrator(), method, path, body, query);
    }
    // The status is not checked here, so a refusal shows up as an error object that differs from
    // the expected value.
    json Read(const std::string& path) { return Admin("GET", path).Json(); }

    // What a raw request (bytes as given) is answered with: the status line.
    std::string RawStatusLine(const std::string& bytes)
    {
        // The server is reached over loopback at the port it reports.
        int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        // A failed connect or a short send leaves the answer empty, which fails the caller's
        // comparison. MSG_NOSIGNAL turns a connection closed by the server into an error, where
        // SIGPIPE would end the test process.
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
            pollfd wait { descriptor, POLLIN, 0 };
            char chunk[4096];
            // Reads until the first line is complete, since it may arrive in pieces, and gives up
            // when nothing comes for 10 seconds.
            while (answer.find("\r\n") == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
                auto got = ::recv(descriptor, chunk, sizeof chunk, 0);
                // 0 means the server closed the connection and a negative value is an error.
                if (got <= 0)
                    break;
                answer.append(chunk, static_cast<std::size_t>(got));
            }
        }
        ::close(descriptor);
        // Without a line end, find gives npos and substr returns whatever did arrive.
        return answer.substr(0, answer.find("\r\n"));
    }

    ServerFixture server;
};

TEST_F(DatabaseServiceTest, WritesAnswerAsTheProtocolSaysAndReadsSeeThem)
{
    auto put = Admin("PUT", "matches/m1", R"({"name":"Field","statusCode":1,"empty":{}})");
    EXPECT_EQ(put.status, 200);
    EXPECT_EQ(put.Json(), json::parse(R"({"name":"Field","statusCode":1,"empty":{}})")) << "PUT answers the data written";
    EXPECT_EQ(Read("matches/m1"), json::parse(R"({"name":"Field","statusCode":1})")) << "empty objects are not stored";

    // The keys of a PATCH are paths, so one request reaches two branches, and null removes the
    // name: m1 keeps only its statusCode, now 2.
    auto patch = Admin("PATCH", "", R"({"matches/m1/statusCode":2,"zones/z1/name":"Gate","matches/m1/name":null})");
    EXPECT_EQ(patch.status, 200);
    EXPECT_EQ(patch.Json()["zones/z1/name"], "Gate");
    EXPECT_EQ(Read("matches/m1"), json::parse(R"({"statusCode":2})"));
    EXPECT_EQ(Read("zones/z1/name"), "Gate");

    // POST stores the value under a key the server makes up and answers that key as "name".
    auto post = Admin("POST", "messages/m1_A", R"({"message":"hi"})");
    ASSERT_EQ(post.status, 200);
    std::string key = post.Json()["name"];
    EXPECT_EQ(key.size(), 20u);
    EXPECT_EQ(Read("messages/m1_A/" + key + "/message"), "hi");

    auto silent = Admin("PUT", "zones/z2", R"({"name":"Hill"})", "print=silent");
    EXPECT_EQ(silent.status, 204);
    EXPECT_EQ(silent.body, "");
    EXPECT_EQ(Read("zones/z2/name"), "Hill");

    auto removed = Admin("DELETE", "zones");
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, "null");
    // A path with nothing stored reads as null with status 200, not as an error.
    EXPECT_EQ(Admin("GET", "zones").body, "null");
}

TEST_F(DatabaseServiceTest, NumbersComeBackAsTheyWentIn)
{
    // Compared as text, because parsed numbers would hide a changed spelling such as 3.0 for 3.
    // The keys are in sorted order, so the order of the answer can match, and 5e-324 is the
    // smallest positive double.
    const std::string body = R"({"big":1e+300,"lat":-0.0057291687,"lon":14.55,"tiny":5e-324,"whole":3})";
    auto stream = std::make_unique<EventStream>(server.Port(), "/pos.json?auth=" + server.Administrator().idToken);
    // The first event carries the state at the time of connecting and has to be taken before the
    // write, or it would be mistaken for the write's own event.
    ASSERT_EQ(stream->Next().name, "put");
    auto put = Admin("PUT", "pos", body);
    EXPECT_EQ(put.body, body);
    EXPECT_EQ(Admin("GET", "pos").body, body);
    auto event = stream->Next();
    ASSERT_EQ(event.name, "put") << event.data;
    // The event wraps the value in more data, so the body is searched for inside it.
    EXPECT_NE(event.data.find(body), std::string::npos) << event.data;
}

TEST_F(DatabaseServiceTest, QueriesPickTheirWindow)
{
    // Ordered by n the children are 10, b, c, a with 0, 1, 2, 3. The last two are c and a, and
    // startAt=1 with endAt=2 takes b and c, both ends included. Ordered by key, the number-like 10
    // comes before the letters.
    Admin("PUT", "matches", R"({"a":{"statusCode":1,"n":3},"b":{"statusCode":2,"n":1},"c":{"statusCode":1,"n":2},"10":{"n":0}})");
    struct Case {
        const char* query;
        const char* window;
    };
    const Case cases[] = {
        { "orderBy=%22statusCode%22&equalTo=1", R"({"a":{"statusCode":1,"n":3},"c":{"statusCode":1,"n":2}})" },
        { "orderBy=%22n%22&limitToLast=2", R"({"a":{"statusCode":1,"n":3},"c":{"statusCode":1,"n":2}})" },
        { "orderBy=%22n%22&startAt=1&endAt=2", R"({"b":{"statusCode":2,"n":1},"c":{"statusCode":1,"n":2}})" },
        { "orderBy=%22$key%22&limitToFirst=1", R"({"10":{"n":0}})" },
        { "orderBy=%22$key%22&startAt=%22b%22", R"({"b":{"statusCode":2,"n":1},"c":{"statusCode":1,"n":2}})" },
        { "shallow=true", R"({"10":true,"a":true,"b":true,"c":true})" },
    };
    for (const auto& c : cases) {
        auto reply = Admin("GET", "matches", {}, c.query);
        EXPECT_EQ(reply.status, 200) << c.query << ": " << reply.body;
        // Comparing parsed objects shows which children were picked, not the order they came in.
        EXPECT_EQ(reply.Json(), json::parse(c.window)) << c.query;
    }
}

TEST_F(DatabaseServiceTest, RefusedRequestsAnswerTheProtocolsTextsAndChangeNothing)
{
    Admin("PUT", "", R"({"zones":{"z1":{"name":"Gate"}}})");
    auto before = Admin("GET", "").body;
    const auto& token = server.Administrator().idToken;
    // Issued by the running server itself but dated two hours back, so only its age is wrong.
    auto expired = server.Instance().Tokens().Issue(server.Administrator().userId, "admin@quorvane.local", Server::IdTokens::NowSeconds() - 7200);
    // The brackets balance, so the depth of 100 is the only reason to refuse this body.
    std::string deep(100, '[');
    deep += std::string(100, ']');
    std::string longKey(769, 'k');
    struct Case {
        const char* what;
        std::string method;
        std::string target;
        std::string body;
        long status;
        std::string error;
    };
    // An empty error text means that only the status and the presence of some text are checked. In
    // the UTF-8 case C3 opens a two-byte character and 28 cannot continue it. The overlapping
    // paths write a node and its own child in one update.
    const Case cases[] = {
        { "no token", "PUT", "/zones.json", "1", 401, "Permission denied" },
        { "a token that is no token", "PUT", "/zones.json?auth=abc.def.ghi", "1", 401, "Could not parse auth token." },
        { "an expired token", "PUT", "/zones.json?auth=" + expired, "1", 401, "Auth token is expired" },
        { "JSON that does not parse", "PUT", "/zones.json?auth=" + token, "{\"a\":", 400, "Invalid data; couldn't parse JSON object, array, or value." },
        { "text that is not UTF-8", "PUT", "/zones.json?auth=" + token, "\"\xC3\x28\"", 400, "Invalid data; couldn't parse JSON object, array, or value." },
        { "nesting past any path depth", "PUT", "/zones.json?auth=" + token, deep, 400, "Invalid data; couldn't parse JSON object, array, or value." },
        { "a PATCH that is not an object", "PATCH", "/zones.json?auth=" + token, "[1]", 400, "Invalid data; couldn't parse JSON object, array, or value." },
        { "a key with a dollar", "PUT", "/zones/a$b.json?auth=" + token, "1", 400, "" },
        { "a key that is too long", "PUT", "/zones/" + longKey + ".json?auth=" + token, "1", 400, "" },
        { "a key in the body with a dot", "PUT", "/zones.json?auth=" + token, R"({"a.b":1})", 400, "" },
        { "overlapping update paths", "PATCH", "/.json?auth=" + token, R"({"zones/z1":1,"zones/z1/name":2})", 400, "" },
        { "a bound without an order", "GET", "/zones.json?equalTo=1&auth=" + token, "", 400, "orderBy must be defined when other query parameters are defined" },
        { "an order that is not JSON", "GET", "/zones.json?orderBy=name&auth=" + token, "", 400, "" },
        { "a limit that is no number", "GET", "/zones.json?orderBy=%22$key%22&limitToFirst=x&auth=" + token, "", 400, "" },
        { "a percent sign without digits", "GET", "/zones%zz.json?auth=" + token, "", 400, "" },
        { "a query on a write", "PUT", "/zones.json?orderBy=%22$key%22&auth=" + token, "1", 400, "" },
    };
    for (const auto& c : cases) {
        auto reply = Send(server.BaseUrl(), c.method, c.target, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        auto body = reply.Json();
        // Checked in this order because looking up "error" in something that is not an object can
        // throw.
        ASSERT_TRUE(body.is_object() && body["error"].is_string()) << c.what << ": " << reply.body;
        if (!c.error.empty()) {
            EXPECT_EQ(body["error"], c.error) << c.what;
        }
    }
    // One comparison after the loop covers every case, as the whole tree must still read as
    // before.
    EXPECT_EQ(Admin("GET", "").body, before);
    EXPECT_TRUE(server.logs.ContainsPrefix(Platform::LogLevel::Warning, "Refused unauthenticated request PUT /zones"));
    EXPECT_TRUE(server.logs.ContainsPrefix(Platform::LogLevel::Warning, "Refused malformed request PUT /zones"));
    // Looks for the first 40 characters only, so a token that was cut short after them is found
    // too.
    for (const auto& line : server.logs.Lines())
        EXPECT_EQ(line.text.find(token.substr(0, 40)), std::string::npos) << "a token was logged: " << line.text;
}

TEST_F(DatabaseServiceTest, MalformedOrOversizedHttpIsRefusedAndTheLargestValueFits)
{
    EXPECT_EQ(RawStatusLine("THIS IS NOT HTTP\r\n\r\n"), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(RawStatusLine("GET /.json HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n"), "HTTP/1.1 431 Request Header Fields Too Large");
    // The body is not sent, so the refusal has to come from the announced length alone.
    EXPECT_EQ(RawStatusLine("PUT /a.json HTTP/1.1\r\nHost: x\r\nContent-Length: 17000000\r\n\r\n"), "HTTP/1.1 413 Payload Too Large");
    // A client that asks first is told to send its body, or refused before it does.
    std::string asking = "PUT /zones/z2.json?auth=" + server.Administrator().idToken + " HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: ";
    EXPECT_EQ(RawStatusLine(asking + "5\r\n\r\n"), "HTTP/1.1 100 Continue");
    EXPECT_EQ(RawStatusLine(asking + "17000000\r\n\r\n"), "HTTP/1.1 413 Payload Too Large");

    // 10,485,760 characters between the quotes that make it a JSON string. One more is refused
    // below with 400 and not 413, because the request still fits and only the value is too long.
    std::string largest = "\"" + std::string(10 * 1024 * 1024, 'x') + "\"";
    EXPECT_EQ(Admin("PUT", "zones/z1/notes", largest, "print=silent").status, 204);
    EXPECT_EQ(Admin("GET", "zones/z1/notes").body.size(), largest.size());
    EXPECT_EQ(Admin("PUT", "zones/z1/notes", "\"" + std::string(10 * 1024 * 1024 + 1, 'x') + "\"").status, 400);
}

TEST_F(DatabaseServiceTest, APlayerIsHeldToTheAccessRules)
{
    Admin("PUT", "matches/m1", R"({"name":"Field","statusCode":1})");
    auto player = server.SignUp("player");
    // A key given twice counts once, with its last value; the answer is what was stored.
    auto profile = server.Database(player, "PUT", "users/" + player.userId, R"({"type":1,"name":"P","type":0})");
    EXPECT_EQ(profile.status, 200);
    EXPECT_EQ(profile.Json(), (json { { "name", "P" }, { "type", 0 } })) << profile.body;
    auto promote = server.Database(player, "PUT", "users/" + player.userId + "/type", "1");
    EXPECT_EQ(promote.status, 401);
    EXPECT_EQ(promote.Json()["error"], "Permission denied");

    // The member node and the joined entry go in one PATCH at the root, as the rules refuse either
    // without the other.
    auto join = json { { "matches/m1/members/" + player.userId, { { "team", 1 } } }, { "joinedMatches/" + player.userId + "/m1", true } }.dump();
    EXPECT_EQ(server.Database(player, "PATCH", "", join).status, 200);
    EXPECT_EQ(server.Database(player, "PUT", "matches/m1/members/" + player.userId + "/latitude", "52.5").status, 200);
    EXPECT_EQ(server.Database(player, "PUT", "matches/m1/statusCode", "2").status, 401);
    // Still 1, so the refused write of 2 left nothing behind.
    EXPECT_EQ(server.Database(player, "GET", "matches/m1/statusCode").body, "1");
    EXPECT_EQ(server.Database(player, "GET", "").status, 401);
    // Read as administrator, to see the stored type after the refused promotion.
    EXPECT_EQ(Read("users/" + player.userId + "/type"), 0);
}

}
