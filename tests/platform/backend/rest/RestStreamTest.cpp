/*
 * Tests the database transport's event streams: sharing, reconnecting, refreshing the token and
 * ending with an error. Most tests subscribe, wait until the fake server counts the stream as
 * open, send events and compare the windows that a WindowRecorder received. Waiting for the open
 * stream matters, because Send reaches only streams that are open at that moment. One test goes
 * through a Database instead, so that value and child events are checked on top of the same
 * transport.
 */
#include "RestTestSupport.h"

#include "platform/backend/Backend.h"
#include "platform/backend/BackendTestSupport.h"
#include "platform/backend/DatabaseCore.h"
#include "platform/backend/DatabaseError.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

using namespace Platform;
using namespace Platform::Testing;
using namespace RestTesting;

namespace {

// What one subscription received: each window's JSON ("null" when empty), and the
// error that ended it.
class WindowRecorder {
public:
    // The sink keeps a pointer to this recorder, which must therefore outlive the subscription. An
    // error is stored apart and adds no window, so the window count tells only of data. The mutex
    // is there because the transport may call from another thread while the test reads.
    DatabaseTransport::WindowSink Sink()
    {
        return [this](const WindowChange* change, const DatabaseError* error) {
            auto window = change ? change->window->Build() : nullptr;
            std::lock_guard lock(_mutex);
            if (error)
                _error = *error;
            else
                _windows.push_back(window ? window->dump() : "null");
        };
    }
    std::vector<std::string> Windows()
    {
        std::lock_guard lock(_mutex);
        return _windows;
    }
    std::optional<DatabaseError> Error()
    {
        std::lock_guard lock(_mutex);
        return _error;
    }
    // Waits for at least this many windows in total, counted from the start of the recorder. The
    // lock is taken anew for each poll, so the sink can get in between.
    bool WaitForCount(std::size_t count)
    {
        return FakeRestServer::WaitFor([&] { return Windows().size() >= count; });
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _windows;
    std::optional<DatabaseError> _error;
};

class RestStreamTest : public RestFixture {
protected:
    void ServeStreams()
    {
        // The token path is checked first and the Accept header decides the rest: a request that
        // asks for an event stream gets one, anything else gets an empty value.
        Serve([this](const FakeRequest& request) {
            if (request.path == "/v1/token")
                return RefreshedTo("id-2");
            if (request.headers.contains("accept") && request.headers.at("accept") == "text/event-stream")
                return FakeResponse::Stream();
            return FakeResponse::Json(200, "null");
        });
    }

    // Leaves out token refreshes, so the count is the number of times a stream was asked for,
    // whether or not a refresh came in between.
    std::vector<FakeRequest> StreamRequests()
    {
        std::vector<FakeRequest> streams;
        for (auto& request : server->Requests())
            if (request.path != "/v1/token")
                streams.push_back(request);
        return streams;
    }
};

TEST_F(RestStreamTest, ListenersOfOneLocationShareOneStreamAndItsCopy)
{
    ServeStreams();
    WindowRecorder first, second, late;
    QueryParams byKey;
    byKey.order = QueryOrder::ByKey;
    byKey.limitToLast = 2;
    auto one = transport->Subscribe("messages/m1_A", byKey, first.Sink());
    auto two = transport->Subscribe("messages/m1_A", byKey, second.Sink());
    // Two subscriptions are live, yet one open stream is expected, because both have the same path
    // and the same query.
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; }));
    EXPECT_EQ(transport->StreamCount(), 1);
    auto request = server->Requests().front();
    EXPECT_EQ(request.path, "/messages/m1_A.json");
    EXPECT_EQ(request.Parameter("orderBy"), R"("$key")");
    EXPECT_EQ(request.Parameter("limitToLast"), "2");
    EXPECT_EQ(request.Parameter("auth"), "id-1");

    // The put sends k2 before k1, and the window must have them in key order. The patch then adds
    // k3 and removes k1, since null deletes, which leaves k2 and k3. The keep-alive between them
    // must add no window, or the comparison with exactly two would fail.
    server->Send("put", R"({"path":"/","data":{"k2":{"text":"b"},"k1":{"text":"a"}}})");
    server->Send("keep-alive", "null");
    server->Send("patch", R"({"path":"/","data":{"k3":{"text":"c"},"k1":null}})");
    ASSERT_TRUE(second.WaitForCount(2));
    auto expected = std::vector<std::string> { R"({"k1":{"text":"a"},"k2":{"text":"b"}})", R"({"k2":{"text":"b"},"k3":{"text":"c"}})" };
    EXPECT_EQ(first.Windows(), expected);
    EXPECT_EQ(second.Windows(), expected);

    auto three = transport->Subscribe("messages/m1_A", byKey, late.Sink());
    // Read straight after Subscribe, without waiting, so the window must be delivered before that
    // call returns. The request count below shows that the server was not asked again.
    EXPECT_EQ(late.Windows(), std::vector<std::string> { expected.back() }) << "a late listener starts from the copy at once";
    EXPECT_EQ(server->Requests().size(), 1u);

    for (auto id : { one, two, three })
        transport->Unsubscribe(id);
    EXPECT_EQ(transport->StreamCount(), 0);
    EXPECT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 0; })) << "the last listener's removal closes the stream";
}

TEST_F(RestStreamTest, AfterADropTheFirstPutIsTheNewTruthAndEventsArriveInOrder)
{
    ServeStreams();
    Database database(std::make_shared<DatabaseCore>(transport));
    MainThreadQueue::Main().Drain();
    // The handlers refer to both lists, so they are removed at the end of the test, before the
    // lists go.
    std::vector<std::string> values, added;
    auto onValue = MakeValueChangedHandler([&](const ValueChangedEvent& event) { values.push_back(event.snapshot.GetRawJsonValue()); });
    auto onAdded = MakeChildAddedHandler([&](const ChildAddedEvent& event) { added.push_back(event.snapshot.Key()); });
    auto chat = database.GetReference("messages/m1_A");
    chat.AddValueListener(onValue);
    chat.AddChildAddedListener(onAdded);
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; }));

    // count is the total number of values heard so far, not the number of new ones. Waiting after
    // each send makes every event show up as its own value and keeps the order fixed.
    auto sendAndHear = [&](const char* name, const char* data, std::size_t count) {
        server->Send(name, data);
        return DrainUntil([&] { return values.size() >= count; }, std::chrono::seconds(10));
    };
    ASSERT_TRUE(sendAndHear("put", R"({"path":"/","data":{"a":1}})", 1));
    // Only b is sent, but the listener hears the whole location again, with the a that was already
    // known.
    ASSERT_TRUE(sendAndHear("put", R"({"path":"/b","data":2})", 2));

    // While the stream is down, b changes and c arrives; the reconnected stream's
    // first put says so.
    server->DropStreams();
    // DropStreams empties the server's list at once, so a count of 1 here means a new connection.
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; })) << "the client reconnects after its back-off";
    // A put at "/" replaces the copy. b goes from 2 to 3, which is a change and not an addition,
    // so of these three children only c is reported as added.
    ASSERT_TRUE(sendAndHear("put", R"({"path":"/","data":{"a":1,"b":3,"c":4}})", 3));
    ASSERT_TRUE(sendAndHear("patch", R"({"path":"/","data":{"d":5}})", 4));

    EXPECT_EQ(values, (std::vector<std::string> { R"({"a":1})", R"({"a":1,"b":2})", R"({"a":1,"b":3,"c":4})", R"({"a":1,"b":3,"c":4,"d":5})" }));
    EXPECT_EQ(added, (std::vector<std::string> { "a", "b", "c", "d" })) << "children already known are not added again";
    EXPECT_EQ(StreamRequests().size(), 2u) << "one stream, connected twice";
    chat.RemoveValueListener(onValue);
    chat.RemoveChildAddedListener(onAdded);
}

TEST_F(RestStreamTest, AuthRevokedRefreshesTheTokenAndReconnectsAtOnce)
{
    ServeStreams();
    WindowRecorder recorder;
    auto id = transport->Subscribe("users/u1", {}, recorder.Sink());
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; }));
    server->Send("put", R"({"path":"/","data":{"name":"One"}})");
    ASSERT_TRUE(recorder.WaitForCount(1));
    server->Send("auth_revoked", R"("token expired")");
    // Both halves are needed. An open stream alone could still be the old one, and a second
    // request alone could be seen before its stream is listed and ready for Send.
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return StreamRequests().size() == 2 && server->OpenStreams() == 1; }));
    // The first connection used "id-1"; "id-2" can come only from the token endpoint, so the
    // refresh took place before the reconnection.
    EXPECT_EQ(StreamRequests().back().Parameter("auth"), "id-2");
    server->Send("put", R"({"path":"/","data":{"name":"Two"}})");
    ASSERT_TRUE(recorder.WaitForCount(2));
    EXPECT_EQ(recorder.Windows().back(), R"({"name":"Two"})");
    // The listener must not notice the change of token: it sees one window after the other and no
    // error.
    EXPECT_FALSE(recorder.Error());
    transport->Unsubscribe(id);
}

TEST_F(RestStreamTest, AServerThatStopsCancelsAStreamThatThenComesBack)
{
    ServeStreams();
    WindowRecorder recorder;
    auto id = transport->Subscribe("matches/m1", {}, recorder.Sink());
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; }));
    // Data arrives before the cancel, which sets this case apart from the cancels in the next
    // test, where none has been sent. There the listener ends with an error; here the stream is
    // opened again.
    server->Send("put", R"({"path":"/","data":{"name":"North"}})");
    ASSERT_TRUE(recorder.WaitForCount(1));
    server->Send("cancel", R"("The server is stopping.")");
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return StreamRequests().size() == 2 && server->OpenStreams() == 1; }));
    server->Send("put", R"({"path":"/","data":{"name":"South"}})");
    ASSERT_TRUE(recorder.WaitForCount(2));
    EXPECT_EQ(recorder.Windows().back(), R"({"name":"South"})");
    EXPECT_FALSE(recorder.Error()) << "only the right to read ends a stream that was being served";
    transport->Unsubscribe(id);
}

TEST_F(RestStreamTest, ACancelledOrRefusedStreamEndsItsListenersWithTheError)
{
    struct Case {
        const char* what;
        // Gives the answer to the stream's request. Where cancelReason is null, the answer itself
        // is the refusal and no stream is opened.
        std::function<FakeResponse()> answer;
        const char* cancelReason;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        { "cancel event", [] { return FakeResponse::Stream(); }, R"("Permission denied")", DatabaseError::PermissionDenied, "Permission denied" },
        { "cancel before any data", [] { return FakeResponse::Stream(); }, R"("No such index")", DatabaseError::PermissionDenied, "No such index" },
        { "refused at the start", [] { return FakeResponse::Json(401, R"({"error":"Permission denied"})"); }, nullptr,
            DatabaseError::PermissionDenied, "Permission denied" },
        { "bad query", [] { return FakeResponse::Json(400, R"({"error":"orderBy must be defined when other query parameters are defined"})"); },
            nullptr, DatabaseError::InvalidQuery, "orderBy must be defined when other query parameters are defined" },
    };
    for (const auto& entry : cases) {
        // Each round builds a new server and transport, so the request and stream counts below
        // start from zero.
        Serve([&](const FakeRequest&) { return entry.answer(); });
        WindowRecorder recorder;
        transport->Subscribe("notifs/m1/u2", {}, recorder.Sink());
        if (entry.cancelReason) {
            ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; })) << entry.what;
            server->Send("cancel", entry.cancelReason);
        }
        ASSERT_TRUE(FakeRestServer::WaitFor([&] { return recorder.Error().has_value(); })) << entry.what;
        EXPECT_EQ(recorder.Error()->code, entry.code) << entry.what;
        EXPECT_EQ(recorder.Error()->message, entry.message) << entry.what;
        // Waited for and not checked at once, because the listener may hear the error before the
        // transport has let go of the stream.
        EXPECT_TRUE(FakeRestServer::WaitFor([&] { return transport->StreamCount() == 0; })) << entry.what << ": an ended stream is not reconnected";
        // The single request shows that the refusal was neither retried nor followed by a token
        // refresh.
        EXPECT_EQ(server->Requests().size(), 1u) << entry.what;
        // Ends the transport while the recorder that its sink points to still exists, and before
        // the next round replaces the server.
        transport.reset();
    }
}

TEST_F(RestStreamTest, AnEventTheTreeWouldRefuseDropsTheConnectionInsteadOfTheCopy)
{
    ServeStreams();
    WindowRecorder recorder;
    auto id = transport->Subscribe("zones", {}, recorder.Sink());
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return server->OpenStreams() == 1; }));
    server->Send("put", R"({"path":"/","data":{"z1":{"name":"Hill"}}})");
    ASSERT_TRUE(recorder.WaitForCount(1));
    LogCapture log;
    // The dot makes "bad.key" a key that the tree refuses, although the event is valid JSON.
    server->Send("patch", R"({"path":"/","data":{"bad.key":1}})");
    ASSERT_TRUE(FakeRestServer::WaitFor([&] { return StreamRequests().size() == 2; })) << "the client reconnects to get the truth again";
    // No put has been sent on the new connection yet, so the one window is still the first, with
    // "Hill".
    EXPECT_EQ(recorder.Windows().size(), 1u) << "nothing of the refused event reached the listeners";
    transport->Unsubscribe(id);
}

}
