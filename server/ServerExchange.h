#pragma once
// What the HTTP front end hands to the services and what they answer with. A
// connection serves one request at a time; its exchange may be answered from any
// thread (the answer is posted to the connection's own strand).
#include <cstdint>
#include <memory>
#include <string>

namespace Server {

struct ServerRequest {
    std::string method;
    // The target as sent: path and query, still percent-encoded.
    std::string target;
    std::string body;
    std::string contentType;
    bool wantsEvents { false };
    // Who sent it: the remote address, and whether it is one of this machine's own.
    std::string remoteAddress;
    bool fromLoopback { false };
};

struct ServerResponse {
    unsigned status { 200 };
    std::string body;
    std::string contentType { "application/json; charset=utf-8" };
};

// The receiving end of a Server-Sent Events stream. Calls may come from any thread;
// events are written in the order of the calls.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void SendEvent(std::shared_ptr<const std::string> event) = 0;
    // Sends a last event, then closes the connection.
    virtual void EndEvents(std::shared_ptr<const std::string> event) = 0;
    virtual bool IsOpen() const = 0;
};

class Exchange : public EventSink {
public:
    virtual void Respond(ServerResponse response) = 0;
    // Answers with an event stream that stays open; a keep-alive event goes out every
    // 15 s, and `auth_revoked` ends the stream once the token expires.
    virtual void BeginEvents(std::int64_t tokenExpiresAtSeconds) = 0;
};

}
