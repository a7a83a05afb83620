// The realtime WebSocket endpoint under hostile or careless clients: messages too
// large or split too finely, floods of requests, too many connections from one
// address, and frames that are not the protocol. Whatever one client does, the
// others on the same server must go on being served.
#include "ServerTestSupport.h"
#include "server/OutputBudget.h"
#include "server/ServerLimits.h"
#include "support/RealtimeTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {
using namespace ServerTesting;
using RealtimeTesting::In;
using RealtimeTesting::RealtimeTestClient;
using namespace std::chrono_literals;

class RealtimeLimitsTest : public testing::Test {
protected:
    void SetUp() override { bystander = SignedIn(); }

    std::unique_ptr<RealtimeTestClient> Connected()
    {
        auto client = std::make_unique<RealtimeTestClient>();
        EXPECT_TRUE(client->Connect(server.Port())) << client->ConnectError();
        return client;
    }

    std::unique_ptr<RealtimeTestClient> SignedIn()
    {
        auto client = Connected();
        EXPECT_EQ(client->RequestStatus("auth", { { "cred", server.Administrator().idToken } }), "ok");
        return client;
    }

    // A write and a read through a client that did nothing wrong.
    void ExpectBystanderServed()
    {
        ASSERT_FALSE(bystander->IsClosed()) << bystander->ClosedWith().reason;
        auto value = ++bystanderWrites;
        EXPECT_EQ(bystander->RequestStatus("p", { { "p", "/limits/bystander" }, { "d", value } }), "ok");
        auto read = bystander->Request("g", { { "p", "/limits/bystander" }, { "q", nlohmann::json::object() } });
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ((*read)["d"], value);
    }

    static nlohmann::json Frame(long long request, const std::string& action, const nlohmann::json& body)
    {
        return { { "t", "d" }, { "d", { { "r", request }, { "a", action }, { "b", body } } } };
    }

    ServerFixture server;
    std::unique_ptr<RealtimeTestClient> bystander;
    int bystanderWrites { 0 };
};

TEST_F(RealtimeLimitsTest, GreetsAnswersPingsAndIgnoresKeepAlives)
{
    auto client = Connected();
    auto hello = client->Hello();
    EXPECT_EQ(hello["v"], "5");
    EXPECT_EQ(hello["h"], "127.0.0.1:" + std::to_string(server.Port())) << "the host the client asked for";
    EXPECT_TRUE(hello["ts"].is_number_integer()) << hello.dump();
    EXPECT_TRUE(hello["s"].is_string() && !hello["s"].get<std::string>().empty()) << hello.dump();

    client->SendText(R"({"t":"c","d":{"t":"p","d":{}}})");
    auto pong = client->NextControl();
    ASSERT_TRUE(pong.has_value()) << "no answer to a ping";
    EXPECT_EQ((*pong)["t"], "o");

    client->SendText("0");
    EXPECT_EQ(client->RequestStatus("s", { { "c", { { "quorvane.test", 1 } } } }), "ok");
    EXPECT_TRUE(client->UnexpectedFrames().empty()) << client->UnexpectedFrames().front();
    // Frames are answered in order: an answer to the keep-alive would have come first.
    EXPECT_FALSE(client->NextControl(In(0ms)).has_value()) << "the keep-alive is not answered";
}

TEST_F(RealtimeLimitsTest, AnswersAnUnknownActionWithAnError)
{
    auto client = SignedIn();
    EXPECT_EQ(client->RequestStatus("zz", { { "p", "/limits" } }), "invalid_request");
    EXPECT_EQ(client->RequestStatus("s", { { "c", nlohmann::json::object() } }), "ok") << "the connection stays usable";
}

TEST_F(RealtimeLimitsTest, ReassemblesASplitMessage)
{
    auto client = SignedIn();
    // Four pieces of the SDKs' length, with letters of every UTF-8 width at the cuts.
    std::string text;
    while (text.size() < 100000)
        text += "abcé€😀";
    ASSERT_EQ(RealtimeTesting::SplitMessage(Frame(2, "p", { { "p", "/limits/split" }, { "d", text } }).dump()).front(), "4");
    ASSERT_EQ(client->RequestStatus("p", { { "p", "/limits/split" }, { "d", text } }), "ok");
    auto read = server.Database(server.Administrator(), "GET", "limits/split");
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.Json(), text);
    auto got = client->Request("g", { { "p", "/limits/split" }, { "q", nlohmann::json::object() } });
    ASSERT_TRUE(got.has_value()) << "a long answer comes back whole";
    EXPECT_EQ((*got)["d"], text);
}

TEST_F(RealtimeLimitsTest, AcceptsUpTo1024PiecesAndClosesOnMore)
{
    struct Case {
        const char* what;
        std::size_t pieces;
        bool closes;
    } cases[] = {
        { .what = "the most pieces allowed", .pieces = 1024, .closes = false },
        { .what = "one piece too many", .pieces = 1025, .closes = true },
    };
    for (const auto& test : cases) {
        auto client = SignedIn();
        // A request padded to 16 characters a piece splits into exactly the wanted number.
        auto frame = Frame(7, "p", { { "p", "/limits/pieces" }, { "d", "" } }).dump();
        frame = Frame(7, "p", { { "p", "/limits/pieces" }, { "d", std::string(test.pieces * 16 - frame.size(), 'x') } }).dump();
        auto pieces = RealtimeTesting::SplitMessage(frame, 16);
        ASSERT_EQ(pieces.front(), std::to_string(test.pieces)) << test.what;
        for (auto& piece : pieces)
            client->SendText(std::move(piece));
        if (test.closes) {
            EXPECT_TRUE(client->WaitForClose()) << test.what;
        } else {
            auto answer = client->WaitForAnswer(7);
            ASSERT_TRUE(answer.has_value()) << test.what;
            EXPECT_EQ((*answer)["s"], "ok") << test.what;
        }
        ExpectBystanderServed();
    }
}

TEST_F(RealtimeLimitsTest, ClosesOnAMessageOver16Megabytes)
{
    // Near the limit is fine: the largest text value with room around it.
    {
        auto client = SignedIn();
        EXPECT_EQ(client->RequestStatus("p", { { "p", "/limits/large" }, { "d", std::string(10'000'000, 'l') } }, In(60s)), "ok");
    }
    struct Case {
        const char* what;
        std::vector<std::string> frames;
    } cases[] = {
        { .what = "one frame over the limit", .frames = { Frame(1000, "p", { { "p", "/limits/huge" }, { "d", std::string(17'000'000, 'h') } }).dump() } },
        // A client that ignores the piece length: two pieces that join to more than the limit.
        { .what = "a split message that joins to more than the limit",
            .frames = { "2", R"({"t":"d","d":{"r":1000,"a":"p","b":{"p":"/limits/huge","d":")" + std::string(9'000'000, 'h'),
                std::string(9'000'000, 'h') + R"("}}})" } },
    };
    for (auto& test : cases) {
        auto client = SignedIn();
        for (auto& frame : test.frames)
            client->SendText(std::move(frame));
        EXPECT_TRUE(client->WaitForClose(In(60s))) << test.what;
        EXPECT_FALSE(client->WaitForAnswer(1000, In(0ms)).has_value()) << test.what;
        ExpectBystanderServed();
    }
    EXPECT_TRUE(server.Database(server.Administrator(), "GET", "limits/huge").Json().is_null()) << "nothing of a refused message is written";
}

// An app that was offline sends its whole backlog at once: the server reads it more
// slowly (past a burst, or while too many requests wait for answers) and answers all
// of it in order, while other clients go on being served.
TEST_F(RealtimeLimitsTest, WorksOffAFloodOfRequestsWithoutDroppingTheClient)
{
    struct Case {
        const char* what;
        int requests;
        const char* action;
    } cases[] = {
        { .what = "more requests at once than the burst allows", .requests = 8000, .action = "s" },
        { .what = "more writes at once than may wait for their commits", .requests = 3000, .action = "p" },
    };
    for (const auto& test : cases) {
        auto client = SignedIn();
        std::vector<long long> requests;
        for (int i = 0; i < test.requests; ++i) {
            auto body = std::string(test.action) == "p" ? nlohmann::json { { "p", "/limits/backlog" }, { "d", i } }
                                                        : nlohmann::json { { "c", { { "quorvane.test", 1 } } } };
            requests.push_back(client->SendRequest(test.action, body));
        }
        ExpectBystanderServed();
        auto deadline = In(120s);
        int answered = 0;
        for (auto request : requests) {
            auto answer = client->WaitForAnswer(request, deadline);
            if (!answer)
                break;
            EXPECT_EQ((*answer)["s"], "ok") << test.what << ", request " << request;
            ++answered;
        }
        EXPECT_EQ(answered, test.requests) << test.what << (client->IsClosed() ? ": closed, " + client->ClosedWith().reason : "");
    }
    EXPECT_EQ(server.Database(server.Administrator(), "GET", "limits/backlog").Json(), 2999) << "the writes were made in order";
}

TEST_F(RealtimeLimitsTest, ClosesAListenerThatStopsReadingOnceTooMuchWaitsForIt)
{
    auto slow = SignedIn();
    auto reading = SignedIn();
    for (auto* client : { slow.get(), reading.get() })
        ASSERT_EQ(client->RequestStatus("q", { { "p", "/limits/slow" }, { "h", "" } }), "ok");
    ASSERT_TRUE(reading->NextPush().has_value()) << "the location's first value";
    slow->PauseReading();
    // 96 MB of pushes: well past what may wait for one client plus what the sockets
    // on both sides buffer.
    constexpr int writes = 12;
    for (int i = 0; i < writes; ++i) {
        std::string value(8'000'000, static_cast<char>('a' + i));
        ASSERT_EQ(bystander->RequestStatus("p", { { "p", "/limits/slow" }, { "d", value } }, In(30s)), "ok") << "write " << i;
        auto push = reading->NextPush(In(30s));
        ASSERT_TRUE(push.has_value()) << "write " << i << " did not reach the listener that reads";
        EXPECT_EQ((*push)["b"]["d"], value) << "write " << i;
    }
    slow->ResumeReading();
    EXPECT_TRUE(slow->WaitForClose(In(60s))) << "the listener that stopped reading is dropped";
    EXPECT_FALSE(reading->IsClosed()) << reading->ClosedWith().reason;
    ExpectBystanderServed();
}

TEST_F(RealtimeLimitsTest, ConnectionsThatNeverReadHoldNoMoreThanTheirAddressesShare)
{
    const std::string value(4'000'000, 'v');
    ASSERT_EQ(bystander->RequestStatus("p", { { "p", "/limits/big" }, { "d", value } }, In(30s)), "ok");
    // Each asks for 80 MB, well past what one connection may have waiting plus what
    // the sockets buffer; all of them together for 640 MB.
    std::vector<std::unique_ptr<RealtimeTestClient>> stalled;
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(SignedIn());
        stalled.back()->PauseReading();
        for (int ask = 0; ask < 20; ++ask)
            stalled.back()->SendRequest("g", { { "p", "/limits/big" }, { "q", nlohmann::json::object() } });
    }
    const auto& output = *server.Instance().Output();
    std::size_t most = 0;
    auto start = RealtimeTesting::Clock::now();
    for (auto deadline = In(20s); RealtimeTesting::Clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
        auto queued = output.Queued();
        most = std::max(most, queued);
        if (queued < 1'000'000 && RealtimeTesting::Clock::now() - start > 1s)
            break;
    }
    EXPECT_LE(most, Server::ServerLimits::MaxQueuedBytesPerAddress);
    EXPECT_GT(most, 8'000'000u) << "the answers were queued at all";
    EXPECT_LT(output.Queued(), 1'000'000u) << "the stalled connections are closed and their output given back";
    for (auto& client : stalled) {
        client->ResumeReading();
        EXPECT_TRUE(client->WaitForClose(In(20s)));
    }
    ExpectBystanderServed();
}

TEST_F(RealtimeLimitsTest, RefusesFramesThatAreNotTheProtocolWithoutHarmToOthers)
{
    std::string deepArray = std::string(10000, '[') + std::string(10000, ']');
    std::string deepObject;
    for (int i = 0; i < 10000; ++i)
        deepObject += R"({"a":)";
    deepObject += "1" + std::string(10000, '}');
    // A frame whose request number can be read is answered "invalid_data" and the
    // connection kept; one without is dropped or closes the connection.
    struct Case {
        const char* what;
        std::string frame;
        bool answerable;
    } cases[] = {
        // A WebSocket text frame must be UTF-8: the socket layer fails it whole.
        { .what = "invalid UTF-8 in a text frame",
            .frame = "{\"t\":\"d\",\"d\":{\"r\":1000,\"a\":\"p\",\"b\":{\"p\":\"/limits/bad\",\"d\":\"\xff\xfe\"}}}",
            .answerable = false },
        { .what = "a cut-off JSON message", .frame = R"({"t":"d","d":{"r":1000,"a":"p","b":{"p":"/limits/bad","d":)", .answerable = true },
        { .what = "a cut-off message before its number ends", .frame = R"({"t":"d","d":{"r":10)", .answerable = false },
        { .what = "JSON that is not an object", .frame = "[1,2,3]", .answerable = false },
        { .what = "a request without number or action", .frame = R"({"t":"d","d":{"b":{"p":"/limits/bad","d":1}}})", .answerable = false },
        { .what = "a message nested 10,000 deep", .frame = deepArray, .answerable = false },
        { .what = "a request nested 10,000 deep", .frame = R"({"t":"d","d":{"r":1000,"a":"p","b":{"p":"/limits/bad","d":)" + deepArray + "}}}", .answerable = true },
        { .what = "a write of data nested 10,000 deep",
            .frame = R"({"t":"d","d":{"r":1000,"a":"p","b":{"p":"/limits/bad","d":)" + deepObject + "}}}",
            .answerable = true },
    };
    for (const auto& test : cases) {
        auto client = SignedIn();
        client->SendText(test.frame);
        if (test.answerable) {
            auto answer = client->WaitForAnswer(1000);
            ASSERT_TRUE(answer.has_value()) << test.what << ": no answer";
            EXPECT_EQ((*answer)["s"], "invalid_data") << test.what;
            EXPECT_FALSE(client->IsClosed()) << test.what << ": the connection is kept";
        }
        // A frame dropped without closing leaves the connection working. Requests are
        // answered in order, so any answer to the bad frame has come by then.
        auto next = client->RequestStatus("s", { { "c", nlohmann::json::object() } });
        if (next == "no answer") {
            EXPECT_TRUE(client->IsClosed()) << test.what << ": the connection neither works nor closed";
        } else {
            EXPECT_EQ(next, "ok") << test.what;
            auto late = client->WaitForAnswer(1000, In(0ms));
            EXPECT_TRUE(!late || (*late)["s"] != "ok") << test.what;
        }
        ExpectBystanderServed();
    }
    EXPECT_TRUE(server.Database(server.Administrator(), "GET", "limits/bad").Json().is_null()) << "nothing of a refused frame is written";
}

TEST(RealtimeConnectionLimitTest, ClosesConnectionsBeyondThoseAllowedFromOneAddress)
{
    constexpr int allowed = 4;
    // The test's connections all come from loopback, which has a limit of its own.
    ServerFixture server([](Server::ServerSettings& settings) { settings.maxLoopbackConnections = allowed; });
    std::vector<std::unique_ptr<RealtimeTestClient>> clients;
    for (int i = 0; i < allowed; ++i) {
        clients.push_back(std::make_unique<RealtimeTestClient>());
        ASSERT_TRUE(clients.back()->Connect(server.Port())) << "connection " << i + 1 << ": " << clients.back()->ConnectError();
    }
    RealtimeTestClient beyond;
    EXPECT_FALSE(beyond.Connect(server.Port())) << "one connection more than allowed";
    EXPECT_TRUE(beyond.IsClosed());
    EXPECT_EQ(Send(server.BaseUrl(), "GET", "/limits.json?auth=" + server.Administrator().idToken).status, 0) << "HTTP counts too";
    EXPECT_EQ(clients.front()->RequestStatus("s", { { "c", nlohmann::json::object() } }), "ok") << "those already open are served";

    // Once one closes, a new one gets its place (as soon as the server has seen the close).
    clients.back()->Close();
    clients.pop_back();
    bool admitted = false;
    for (auto deadline = In(10s); !admitted && RealtimeTesting::Clock::now() < deadline;) {
        RealtimeTestClient next;
        admitted = next.Connect(server.Port(), In(2s));
    }
    EXPECT_TRUE(admitted);
}

}
