/*
 * Runs the HTTP client against loopback servers in the same process, so each outcome can be
 * checked from both ends. A request goes through Send to a worker and ends as a task that
 * succeeded, faulted with a code or was cancelled. Tests that depend on what is in flight hold the
 * server's answers and wait for its active count instead of guessing with sleeps.
 */
#include "platform/net/HttpClient.h"

#include "platform/net/LoopbackHttpServer.h"

#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/net/HttpCancellation.h"
#include "platform/net/HttpTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace Platform;
using Platform::Testing::LoopbackHttpServer;
using Platform::Testing::LoopbackReply;
using Platform::Testing::LoopbackRequest;
using namespace std::chrono_literals;

namespace {
// Upper bound for waits that should end much sooner; it is only used up when something hangs,
// which then fails the test instead of blocking the run.
constexpr auto watchdog = 10s;

// Mirrors method and target into response headers and the body into the response body, so a test
// can read from the response what reached the server. The status stays at the reply's default of
// 200.
LoopbackReply Echo(const LoopbackRequest& request)
{
    LoopbackReply reply;
    reply.headers = { { "X-Method", request.method }, { "X-Target", request.target } };
    reply.body = request.body;
    return reply;
}

// The adjustment runs after the address is set, so it can override any field; without one,
// everything but the address keeps its default.
HttpRequest Get(std::string url, const std::function<void(HttpRequest&)>& adjust = {})
{
    HttpRequest request;
    request.url = std::move(url);
    if (adjust)
        adjust(request);
    return request;
}

// A loopback port nobody listens on: bound once, then released.
int ClosedPort()
{
    LoopbackHttpServer probe([](const LoopbackRequest&) { return LoopbackReply {}; });
    int port = probe.Port();
    probe.Stop();
    return port;
}
}

TEST(HttpClientTest, SendsTheRequestAndReturnsTheResponse)
{
    LoopbackHttpServer server(Echo);
    HttpClient client(2);

    HttpRequest request;
    request.method = "POST";
    request.url = server.BaseUrl() + "/records/a?b=1";
    request.headers.Add("Content-Type", "application/json");
    request.headers.Add("X-Empty", "");
    request.body = R"({"x":1})";
    auto task = client.Send(request);

    ASSERT_TRUE(task.Wait(watchdog));
    ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error().message;
    const auto& response = task.Result();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"x":1})");
    EXPECT_EQ(response.headers.Find("x-method"), "POST");
    EXPECT_EQ(response.headers.Find("X-TARGET"), "/records/a?b=1");

    // The server records a request before it answers, so once the task has completed the entry is
    // sure to be there.
    auto received = server.Requests().at(0);
    EXPECT_EQ(received.Header("User-Agent"), Http::UserAgent());
    EXPECT_EQ(received.Header("Content-Type"), "application/json");
    // Header gives an empty string for a missing field. The loopback server sends no interim
    // reply, so a client that announced an expectation would wait for one in vain.
    EXPECT_EQ(received.Header("Expect"), "");
    EXPECT_EQ(Http::UserAgent(), "Quorvane/" + std::string(Http::applicationVersion) + " (+console)");
}

TEST(HttpClientTest, MethodsWithAndWithoutBodies)
{
    LoopbackHttpServer server(Echo);
    HttpClient client(2);
    for (std::string method : { "GET", "PUT", "PATCH", "DELETE", "HEAD" }) {
        HttpRequest request;
        request.method = method;
        request.url = server.BaseUrl() + "/m";
        // Only these two methods send a body here. The others leave it empty, so the comparison
        // with the request's body below also checks that nothing comes back for them.
        if (method == "PUT" || method == "PATCH")
            request.body = "payload of " + method;
        auto task = client.Send(request);
        ASSERT_TRUE(task.Wait(watchdog));
        ASSERT_TRUE(task.IsCompletedSuccessfully()) << method << ": " << task.Error().message;
        EXPECT_EQ(task.Result().status, 200) << method;
        if (method != "HEAD") {
            EXPECT_EQ(task.Result().headers.Find("X-Method"), method);
        }
        EXPECT_EQ(task.Result().body, request.body) << method;
    }
}

TEST(HttpClientTest, AnErrorStatusIsAResponseNotAFault)
{
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.status = 404;
        reply.body = "no such tile";
        return reply;
    });
    HttpClient client(1);
    auto task = client.Send(Get(server.BaseUrl() + "/missing"));
    ASSERT_TRUE(task.Wait(watchdog));
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(task.Result().status, 404);
    EXPECT_FALSE(task.Result().IsSuccess());
    EXPECT_EQ(task.Result().body, "no such tile");
}

TEST(HttpClientTest, FailuresAreFaultedTasksWithACode)
{
    // The five-second delay far exceeds the 200 ms time-out of the case using it. Stopping the
    // server cuts the delay short, so the test does not sit it out at the end.
    LoopbackHttpServer slow([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.delay = 5s;
        return reply;
    });
    LoopbackHttpServer large([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.body = std::string(4096, 'x');
        return reply;
    });
    struct Case {
        const char* comment;
        HttpRequest request;
        std::string_view code;
    };
    // The bad method and the bad header go to a server that would answer, so the refusal can only
    // come from the request itself. The size case sets a limit of 1000 bytes against a body of
    // 4096.
    const Case cases[] = {
        { "file addresses are refused", Get("file:///etc/passwd"), HttpTransfer::invalidRequestError },
        { "not an address", Get("tiles"), HttpTransfer::invalidRequestError },
        { "method with a space", Get(large.BaseUrl(), [](auto& r) { r.method = "GET /x"; }), HttpTransfer::invalidRequestError },
        { "header injection", Get(large.BaseUrl(), [](auto& r) { r.headers.Add("X-A", "1\r\nX-B: 2"); }), HttpTransfer::invalidRequestError },
        { "nobody listening", Get("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"), HttpTransfer::networkError },
        { "too slow", Get(slow.BaseUrl(), [](auto& r) { r.timeout = 200ms; }), HttpTransfer::timeoutError },
        { "too large", Get(large.BaseUrl(), [](auto& r) { r.maxResponseBytes = 1000; }), HttpTransfer::tooLargeError },
    };
    HttpClient client(4);
    for (const auto& row : cases) {
        auto task = client.Send(row.request);
        ASSERT_TRUE(task.Wait(watchdog)) << row.comment;
        ASSERT_TRUE(task.IsFaulted()) << row.comment;
        EXPECT_EQ(task.Error().code, row.code) << row.comment << ": " << task.Error().message;
        EXPECT_FALSE(task.Error().message.empty()) << row.comment;
    }
}

TEST(HttpClientTest, FinishedHandlerRunsOnAWorkerAfterTheTaskEnded)
{
    LoopbackHttpServer server(Echo);
    HttpClient client(1);
    std::atomic<bool> ran { false };
    std::atomic<bool> endedFirst { false };
    std::atomic<bool> onWorker { false };
    auto caller = std::this_thread::get_id();
    auto task = client.Send(Get(server.BaseUrl() + "/"), [&](const Task<HttpResponse>& finished) {
        // The flag that the test waits for is set last, so once it reads true the other two
        // already hold their final values.
        endedFirst = finished.IsCompletedSuccessfully() && finished.Result().status == 200;
        onWorker = std::this_thread::get_id() != caller;
        ran = true;
        ran.notify_all();
    });
    ASSERT_TRUE(task.Wait(watchdog));
    // The task ends before its handler runs, so waiting for the task is not enough and the
    // handler's flag needs its own bounded wait.
    auto deadline = std::chrono::steady_clock::now() + watchdog;
    while (!ran && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(endedFirst);
    EXPECT_TRUE(onWorker);
}

TEST(HttpClientTest, AThrowingFinishedHandlerIsLoggedAndTheWorkerGoesOn)
{
    LoopbackHttpServer server(Echo);
    LogCapture capture;
    // With a single worker, the second request can only complete if the thread that met the
    // exception carries on.
    HttpClient client(1);
    client.Send(Get(server.BaseUrl() + "/a"), [](const Task<HttpResponse>&) { throw std::runtime_error("boom"); });
    auto next = client.Send(Get(server.BaseUrl() + "/b"));
    ASSERT_TRUE(next.Wait(watchdog));
    EXPECT_TRUE(next.IsCompletedSuccessfully());
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Exception, "An HTTP completion handler failed for"));
}

TEST(HttpClientTest, CancellingEndsHeldRequestsAtOnce)
{
    // Two workers and three requests leave two held at the server and one still queued. The
    // 60-second time-outs lie beyond the watchdog, so none of the endings below can be a time-out.
    LoopbackHttpServer server(Echo);
    server.Hold();
    HttpClient client(2);
    auto token = std::make_shared<HttpCancellation>();
    auto running = client.Send(Get(server.BaseUrl() + "/1", [](auto& r) { r.timeout = 60s; }), {}, token);
    auto other = client.Send(Get(server.BaseUrl() + "/2", [](auto& r) { r.timeout = 60s; }));
    auto queued = client.Send(Get(server.BaseUrl() + "/3", [](auto& r) { r.timeout = 60s; }));
    ASSERT_TRUE(server.WaitForActive(2));

    token->Cancel();
    ASSERT_TRUE(running.Wait(watchdog));
    EXPECT_TRUE(running.IsCanceled());
    // Cancelling one token must leave requests without it alone; this one is still held by the
    // server.
    EXPECT_FALSE(other.IsCompleted());

    // The worker freed by the first cancellation may have picked up the queued request by now, so
    // this has to end it whether it is waiting or running.
    client.CancelAll();
    ASSERT_TRUE(other.Wait(watchdog));
    ASSERT_TRUE(queued.Wait(watchdog));
    EXPECT_TRUE(other.IsCanceled());
    EXPECT_TRUE(queued.IsCanceled());
    server.Release();
}

TEST(HttpClientTest, DestroyingTheClientCancelsWhatItRuns)
{
    LoopbackHttpServer server(Echo);
    server.Hold();
    // Declared outside the block so that the tasks can be inspected after the client is gone.
    Task<HttpResponse> running;
    Task<HttpResponse> queued;
    {
        HttpClient client(1);
        running = client.Send(Get(server.BaseUrl() + "/1", [](auto& r) { r.timeout = 60s; }));
        queued = client.Send(Get(server.BaseUrl() + "/2", [](auto& r) { r.timeout = 60s; }));
        ASSERT_TRUE(server.WaitForActive(1));
    }
    // There is no wait here on purpose: the client's destructor must have ended both tasks before
    // it returns.
    EXPECT_TRUE(running.IsCanceled());
    EXPECT_TRUE(queued.IsCanceled());
    server.Release();
}

TEST(HttpClientTest, WorkersRunRequestsSideBySide)
{
    LoopbackHttpServer server(Echo);
    server.Hold();
    HttpClient client(3);
    std::vector<Task<HttpResponse>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(client.Send(Get(server.BaseUrl() + "/" + std::to_string(i))));
    // Nothing is answered while the server holds, so three active requests prove that three
    // workers are busy at the same time. The other three can only follow after the release.
    ASSERT_TRUE(server.WaitForActive(3));
    server.Release();
    for (auto& task : tasks) {
        ASSERT_TRUE(task.Wait(watchdog));
        EXPECT_TRUE(task.IsCompletedSuccessfully());
    }
    EXPECT_EQ(server.MostActiveAtOnce(), 3);
}
