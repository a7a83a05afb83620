#include "platform/net/HttpStream.h"

#include "platform/net/LoopbackHttpServer.h"

#include "platform/core/Log.h"
#include "platform/net/HttpTransfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace Platform;
using Platform::Testing::LoopbackHttpServer;
using Platform::Testing::LoopbackReply;
using Platform::Testing::LoopbackRequest;
using namespace std::chrono_literals;

namespace {
constexpr auto watchdog = 10s;

// What the handlers saw, in order, from the stream's thread.
struct Recorder {
    // Guards the two fields below, which the stream's thread writes while the test thread reads
    // them.
    std::mutex mutex;
    std::vector<std::string> events;
    std::string body;

    HttpStreamHandlers Handlers()
    {
        return {
            .onHeaders = [this](int status, const HttpHeaders& headers) {
                std::lock_guard lock(mutex);
                events.push_back("headers " + std::to_string(status) + " " + std::string(headers.Find("Content-Type").value_or(""))); },
            .onChunk = [this](std::string_view chunk) {
                std::lock_guard lock(mutex);
                if (events.empty() || events.back() != "chunk")
                    events.push_back("chunk");
                body += chunk; },
        };
    }
    bool WaitForBody(std::string_view expected)
    {
        auto deadline = std::chrono::steady_clock::now() + watchdog;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (body == expected)
                    return true;
            }
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

HttpRequest Get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

HttpStreamHandlers OnChunk(std::function<void(std::string_view)> onChunk)
{
    HttpStreamHandlers handlers;
    handlers.onChunk = std::move(onChunk);
    return handlers;
}

// The first event is spread over two chunks, so a chunk is not the same as an event. With keepOpen
// the server leaves out the end of the body, and the stream can then only end from the client's
// side.
LoopbackReply EventStream(bool keepOpen)
{
    LoopbackReply reply;
    reply.headers = { { "Content-Type", "text/event-stream" } };
    reply.chunks = { "event: put\n", "data: {\"path\":\"/\"}\n\n", "event: keep-alive\ndata: null\n\n" };
    reply.chunkInterval = 5ms;
    reply.keepOpen = keepOpen;
    return reply;
}
}

TEST(HttpStreamTest, DeliversHeadersThenEveryChunkUntilTheServerEnds)
{
    LoopbackHttpServer server([](const LoopbackRequest&) { return EventStream(false); });
    Recorder recorder;
    auto request = Get(server.BaseUrl() + "/.json");
    request.headers.Add("Accept", "text/event-stream");
    auto stream = HttpStream::Start(request, recorder.Handlers());

    auto done = stream.Completion();
    ASSERT_TRUE(done.Wait(watchdog));
    ASSERT_TRUE(done.IsCompletedSuccessfully()) << done.Error().message;
    EXPECT_EQ(done.Result().status, 200);
    // The bytes went to the chunk handler, so the final response carries only status and headers.
    EXPECT_TRUE(done.Result().body.empty());
    EXPECT_FALSE(stream.IsRunning());
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.events, (std::vector<std::string> { "headers 200 text/event-stream", "chunk" }));
    EXPECT_EQ(recorder.body, "event: put\ndata: {\"path\":\"/\"}\n\nevent: keep-alive\ndata: null\n\n");
    EXPECT_EQ(server.Requests().at(0).Header("Accept"), "text/event-stream");
}

TEST(HttpStreamTest, CancelEndsAnOpenStreamAtOnce)
{
    LoopbackHttpServer server([](const LoopbackRequest&) { return EventStream(true); });
    Recorder recorder;
    auto stream = HttpStream::Start(Get(server.BaseUrl() + "/.json"), recorder.Handlers());
    ASSERT_TRUE(recorder.WaitForBody("event: put\ndata: {\"path\":\"/\"}\n\nevent: keep-alive\ndata: null\n\n"));
    EXPECT_TRUE(stream.IsRunning());

    stream.Cancel();
    auto done = stream.Completion();
    // Far below the second that libcurl's progress checks would take.
    ASSERT_TRUE(done.Wait(500ms));
    EXPECT_TRUE(done.IsCanceled());
    // Checks the server's side too: the connection must really be closed, not just the task marked
    // as cancelled.
    EXPECT_TRUE(server.WaitForClientClosed(1));
}

TEST(HttpStreamTest, DroppingTheHandleCancelsTheStream)
{
    LoopbackHttpServer server([](const LoopbackRequest&) { return EventStream(true); });
    Recorder recorder;
    Task<HttpResponse> done;
    {
        auto stream = HttpStream::Start(Get(server.BaseUrl() + "/"), recorder.Handlers());
        // Taken before the handle goes, since the task is the only way to see the outcome
        // afterwards.
        done = stream.Completion();
        ASSERT_TRUE(server.WaitForActive(1));
    }
    // No wait comes first, so dropping the handle must not return until the stream has ended.
    EXPECT_TRUE(done.IsCanceled());
    EXPECT_TRUE(server.WaitForClientClosed(1));
}

TEST(HttpStreamTest, AStreamQuietForTooLongTimesOut)
{
    // Sends headers and then nothing, with the connection left open, so only the idle limit of one
    // second can end the stream.
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.keepOpen = true;
        return reply;
    });
    auto request = Get(server.BaseUrl() + "/");
    request.idleTimeout = 1s;
    auto stream = HttpStream::Start(request, {});
    auto done = stream.Completion();
    ASSERT_TRUE(done.Wait(watchdog));
    ASSERT_TRUE(done.IsFaulted());
    EXPECT_EQ(done.Error().code, HttpTransfer::timeoutError);
}

TEST(HttpStreamTest, AThrowingHandlerEndsTheStreamWithAnError)
{
    // The server would keep this stream open, so its end must come from the exception.
    LoopbackHttpServer server([](const LoopbackRequest&) { return EventStream(true); });
    LogCapture capture;
    auto stream = HttpStream::Start(Get(server.BaseUrl() + "/"), OnChunk([](std::string_view) { throw std::runtime_error("bad event"); }));
    auto done = stream.Completion();
    ASSERT_TRUE(done.Wait(watchdog));
    ASSERT_TRUE(done.IsFaulted());
    EXPECT_EQ(done.Error().code, HttpTransfer::handlerError);
    EXPECT_TRUE(capture.ContainsPrefix(LogLevel::Exception, "An HTTP stream handler failed for"));
}

TEST(HttpStreamTest, AHandlerMayDropItsOwnStream)
{
    LoopbackHttpServer server([](const LoopbackRequest&) { return EventStream(true); });
    // The handler shares ownership of the holder, so the object it assigns to stays alive while
    // the handler exists.
    auto holder = std::make_shared<HttpStream>();
    std::atomic<bool> dropped { false };
    std::mutex startMutex;
    // Held until the handle has been stored and its completion taken. Otherwise a quick first
    // chunk could clear the holder before the assignment from Start had filled it.
    std::unique_lock startLock(startMutex);
    *holder = HttpStream::Start(Get(server.BaseUrl() + "/"), OnChunk([&, holder](std::string_view) {
        std::lock_guard waitForStart(startMutex);
        // Later chunks may still arrive, and only the first may replace the handle.
        if (!dropped.exchange(true))
            *holder = HttpStream();
    }));
    auto done = holder->Completion();
    // Must come before the wait, or the handler would block on the mutex and the stream would
    // never end.
    startLock.unlock();
    ASSERT_TRUE(done.Wait(watchdog));
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(done.IsCanceled());
}
