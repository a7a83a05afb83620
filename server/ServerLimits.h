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
    // Events waiting for a slow stream client beyond this close its stream; the
    // client reconnects and starts from the current value.
    static constexpr std::size_t MaxQueuedStreamBytes = 64u * 1024 * 1024;

    // {"error":"<text>"}
    static std::string ErrorBody(std::string_view text);
    // "event: <name>\ndata: <json>\n\n"
    static std::string Event(std::string_view name, std::string_view jsonData);
};

}
