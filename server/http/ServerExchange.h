#pragma once
// What the HTTP front end hands to the services and what they answer with. A
// connection serves one request at a time; its exchange may be answered from any
// thread (the answer is posted to the connection's own strand).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Server {

struct ServerRequest {
    std::string method;
    // The target as sent: path and query, still percent-encoded.
    std::string target;
    std::string body;
    std::string contentType;
    bool wantsEvents { false };
    // Who sent it: the remote address, and whether it is one of this machine's own;
    // and its connection's place in the connection count and the output budget.
    std::string remoteAddress;
    bool fromLoopback { false };
    std::shared_ptr<const struct ConnectionSlot> connection;
    // The other request headers, names in lower case.
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of a header (`name` in lower case), empty when it was not sent.
    std::string_view Header(std::string_view name) const
    {
        for (const auto& [field, value] : headers)
            if (field == name)
                return value;
        return {};
    }
};

struct ServerResponse {
    using Header = std::pair<std::string, std::string>;
    static constexpr const char* JsonType = "application/json; charset=utf-8";

    ServerResponse() = default;
    ServerResponse(unsigned status, std::string body = {}, std::string contentType = JsonType)
        : status(status)
        , body(std::move(body))
        , contentType(std::move(contentType))
    {
    }

    unsigned status { 200 };
    std::string body;
    std::string contentType { JsonType };
    std::vector<Header> headers;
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
