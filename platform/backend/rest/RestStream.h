#pragma once
// One Server-Sent Events stream of a location or query, shared by every listener of
// that location and query. Its thread connects, keeps the streamed copy exact with
// the `put` and `patch` events, and tells each listener what every event changed;
// the listeners build their snapshots from the copy when they want one.
//
// When the stream drops it reconnects after a back-off (0.5 s doubling to 30 s,
// back to 0.5 s once a connection delivered its first `put`), and that first `put`
// is the new truth. `auth_revoked` and an expired-token refusal refresh the token
// and reconnect at once. A refused request, a refused token, a `cancel` for
// "Permission denied" and a `cancel` before the connection's first `put` end the
// stream: every listener gets the error and nothing more. Any other `cancel` (a
// server that stops cancels its streams) is a drop: the stream reconnects.
#include "platform/backend/DatabaseTransport.h"
#include "platform/backend/rest/EventStreamParser.h"
#include "platform/backend/rest/RestAddress.h"
#include "platform/backend/rest/StreamedCopy.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

class HttpCancellation;
class RestTokenSource;

class RestStream : public std::enable_shared_from_this<RestStream> {
public:
    struct Settings {
        std::chrono::milliseconds firstBackoff { 500 };
        std::chrono::milliseconds longestBackoff { 30'000 };
        // The server sends a keep-alive at least every 15 s; a connection quiet for
        // longer than this is taken for dropped.
        std::chrono::seconds idleTimeout { 45 };
    };
    struct Context {
        RestAddress address;
        std::string caFile;
        std::shared_ptr<RestTokenSource> tokens;
        Settings settings;
    };

    RestStream(std::shared_ptr<const Context> context, std::string path, QueryParams params);
    ~RestStream();
    RestStream(const RestStream&) = delete;
    RestStream& operator=(const RestStream&) = delete;

    void Start();
    // Adds a listener's sink, which hears of the current window at once when there
    // is one. False when the stream has ended: the caller opens a new one.
    bool AddSink(std::uint64_t id, DatabaseTransport::WindowSink sink);
    // True when no sink is left.
    bool RemoveSink(std::uint64_t id);
    // Ends the stream; its thread stops soon after.
    void Stop();
    void Join();
    bool HasEnded() const;

private:
    enum class Next { Reconnect,
        RefreshAndReconnect,
        Fail,
        Stop };
    struct Connection;

    void Run();
    Next Connect(std::string& refusedToken, bool& deliveredTruth, DatabaseError& error);
    void OnChunk(Connection& connection, std::string_view chunk);
    void HandleEvent(Connection& connection, ServerEvent event);
    void Publish(std::vector<std::string> changed, bool everything);
    void Fail(const DatabaseError& error);
    // Waits for the back-off; false when the stream was stopped meanwhile.
    bool WaitBeforeReconnecting(std::chrono::milliseconds delay);

    std::shared_ptr<const Context> _context;
    std::string _path;
    QueryParams _params;

    // The stream's thread alone touches these.
    StreamedCopy _copy;
    EventStreamParser _parser;

    mutable std::mutex _sinksMutex;
    std::map<std::uint64_t, DatabaseTransport::WindowSink> _sinks;
    bool _hasWindow { false };
    bool _ended { false };

    std::mutex _stateMutex;
    std::condition_variable _wake;
    bool _stopping { false };
    std::shared_ptr<HttpCancellation> _current;
    std::thread _thread;
};

}
