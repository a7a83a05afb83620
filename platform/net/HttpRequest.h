#pragma once
#include "platform/net/HttpHeaders.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace Platform {

// One HTTP request. Only http and https addresses are accepted.
struct HttpRequest {
    std::string method { "GET" };
    std::string url {};
    HttpHeaders headers {};
    std::string body {};

    // The whole exchange, from connecting to the last byte; zero means no limit
    // (streams). Connecting has its own, shorter limit.
    std::chrono::milliseconds timeout { std::chrono::seconds(30) };
    std::chrono::milliseconds connectTimeout { std::chrono::seconds(10) };
    // A stream that receives nothing for this long is ended as timed out; zero
    // means it may stay quiet for ever. Whole seconds are used.
    std::chrono::seconds idleTimeout { 0 };
    // A body longer than this ends the request with an error instead of filling
    // memory; streamed chunks are not counted.
    std::size_t maxResponseBytes { 32 * 1024 * 1024 };
    bool followRedirects { true };
    // A file of CA certificates to trust instead of the system's, for a server with a
    // certificate of its own; empty for the system's.
    std::string caFile {};
};

}
