#pragma once
// A small client of the server's realtime WebSocket protocol for tests and
// benchmarks: it connects (ws://, or wss:// trusting a given CA file), reads the
// hello, sends requests and waits for their answers by request number, keeps the
// data pushes in the order they came, and can send raw text frames and messages
// split into pieces the way the hosted SDKs split them.
//
// Every wait takes a deadline and reports a miss instead of hanging. A client runs
// on its own I/O thread, or on an io_context the caller runs, so that a benchmark
// drives a thousand clients from a few threads.
#include <boost/asio/io_context.hpp>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace RealtimeTesting {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

inline Deadline In(std::chrono::milliseconds wait = std::chrono::seconds(10)) { return Clock::now() + wait; }

struct ConnectOptions {
    ConnectOptions() = default;
    explicit ConnectOptions(unsigned short serverPort)
        : port(serverPort) { }

    unsigned short port { 0 };
    std::string target { "/.ws?v=5&ns=test" };
    // Sent as "Authorization: Bearer <token>" when not empty.
    std::string bearerToken;
    // With a CA file the client speaks TLS and trusts only certificates it signed.
    std::string caFile;
};

// How the server ended the connection, once it has.
struct Closure {
    // The WebSocket close code, 0 when the socket ended without a close frame.
    int code { 0 };
    std::string reason;
};

// Splits a message the way the SDKs do: the message itself when it fits one frame,
// else a frame with the number of pieces followed by the pieces, each at most
// `pieceLength` characters (UTF-16 code units, never splitting a code point).
std::vector<std::string> SplitMessage(std::string_view message, std::size_t pieceLength = 16384);

class RealtimeTestClient {
public:
    // Sees every frame (reassembled when split) on the I/O thread before the client
    // files it; returning true means the frame is handled and is not kept.
    using FrameObserver = std::function<bool(std::string_view frame)>;

    // With its own I/O thread.
    RealtimeTestClient();
    // On an io_context the caller runs (and keeps running until the client is gone).
    explicit RealtimeTestClient(boost::asio::io_context& io);
    ~RealtimeTestClient();
    RealtimeTestClient(const RealtimeTestClient&) = delete;
    RealtimeTestClient& operator=(const RealtimeTestClient&) = delete;

    // Must be set before connecting.
    void SetFrameObserver(FrameObserver observer);

    // Connects, upgrades and waits for the server's hello.
    bool Connect(const ConnectOptions& options, Deadline deadline = In());
    bool Connect(unsigned short port, Deadline deadline = In()) { return Connect(ConnectOptions(port), deadline); }
    // The same in two steps, for starting many connections at once.
    void StartConnect(const ConnectOptions& options);
    bool WaitForHello(Deadline deadline = In());
    // The hello's inner data ({"ts":…,"v":"5","h":…,"s":…}); null before it came.
    nlohmann::json Hello() const;
    // Why the connection or upgrade failed, if it did.
    std::string ConnectError() const;

    // Sends {"t":"d","d":{"r":N,"a":action,"b":body}} and returns N.
    long long SendRequest(const std::string& action, const nlohmann::json& body);
    // The answer's body ({"s":…,"d":…}) to request N; nullopt when none came in time.
    std::optional<nlohmann::json> WaitForAnswer(long long request, Deadline deadline = In());
    // Both, split into pieces when the request is longer than one frame may be.
    std::optional<nlohmann::json> Request(const std::string& action, const nlohmann::json& body, Deadline deadline = In());
    // The status of the answer, or "no answer".
    std::string RequestStatus(const std::string& action, const nlohmann::json& body, Deadline deadline = In());

    // Data pushes ({"a":…,"b":…}) in the order they came.
    std::optional<nlohmann::json> NextPush(Deadline deadline = In());
    // Control messages other than the hello ({"t":…,"d":…}), such as a ping's answer.
    std::optional<nlohmann::json> NextControl(Deadline deadline = In());
    // Frames that were not JSON messages of the protocol, in order.
    std::vector<std::string> UnexpectedFrames() const;

    void SendText(std::string text);
    // Sends the message split as the SDKs split it.
    void SendSplit(std::string_view message, std::size_t pieceLength = 16384);

    // A client that stops reading lets the server's frames pile up (at most one more
    // frame is read after the pause).
    void PauseReading();
    void ResumeReading();

    bool IsClosed() const;
    // True once the server has closed the connection (or it broke).
    bool WaitForClose(Deadline deadline = In());
    Closure ClosedWith() const;
    // Closes from this side with a close frame and waits for the server's.
    void Close(Deadline deadline = In());

private:
    struct Session;
    struct OwnThread;

    std::unique_ptr<OwnThread> _own;
    std::shared_ptr<Session> _session;
};

}
