#pragma once
// The limits the server holds every client to, and the shapes of its error bodies
// and events.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace Server {

struct ServerLimits {
    // Room for the largest value (a 10 MB text) with its JSON around it.
    static constexpr std::size_t MaxBodyBytes = 16u * 1024 * 1024;
    static constexpr std::size_t MaxHeaderBytes = 16u * 1024;
    // Reading a whole request (headers and body) and each write to a client.
    static constexpr auto RequestTimeout = std::chrono::seconds(30);
    static constexpr auto WriteTimeout = std::chrono::seconds(30);
    static constexpr auto KeepAliveInterval = std::chrono::seconds(15);
    // Output waiting for slow clients (see OutputBudget): what one connection may
    // have waiting, and the share of one remote address and of the whole server.
    static constexpr std::size_t MaxQueuedBytesPerConnection = 32u * 1024 * 1024;
    static constexpr std::size_t MaxQueuedBytesPerAddress = 64u * 1024 * 1024;
    static constexpr std::size_t MaxQueuedBytes = 256u * 1024 * 1024;

    // Realtime connections. A message (whole, or put together from the pieces the
    // SDKs split long ones into) is as large as a request body may be.
    static constexpr std::size_t MaxMessagePieces = MaxBodyBytes / 16384;
    static constexpr auto SocketUpgradeTimeout = std::chrono::seconds(10);
    // The SDKs send a keep-alive after 45 s of quiet.
    static constexpr auto SocketIdleTimeout = std::chrono::seconds(90);
    // A client is read no faster than the request rate (after a burst), and not at
    // all while too many of its requests, or too many bytes of them, wait for
    // answers. One held to the rate for longer than a large backlog takes is dropped.
    static constexpr std::size_t MaxWaitingRequests = 1000;
    static constexpr std::size_t MaxWaitingBytes = 64u * 1024 * 1024;
    static constexpr double RequestsPerSecond = 1000;
    static constexpr double RequestBurst = 5000;
    static constexpr auto MaxThrottledTime = std::chrono::minutes(5);
    static constexpr std::size_t MaxListensPerSocket = 10000;
    static constexpr std::size_t MaxDisconnectWritesPerSocket = 1000;
    // Connections (HTTP and realtime together) from one address, by default.
    static constexpr int DefaultConnectionsPerAddress = 512;

    // {"error":"<text>"}
    static std::string ErrorBody(std::string_view text);
    // "event: <name>\ndata: <json>\n\n"
    static std::string Event(std::string_view name, std::string_view jsonData);
};

}
