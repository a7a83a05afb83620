#pragma once
// The frames of the SDKs' realtime protocol that the server sends. Control frames
// are {"t":"c","d":{"t":<kind>,"d":…}}; data frames {"t":"d","d":…} carry answers
// ({"r":<request>,"b":{"s":<status>,"d":…}}) and pushes ({"a":<action>,"b":…}).
// Texts are JSON already; paths go out with a leading slash.
#include "platform/json/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Server {

class RealtimeFrames {
public:
    static constexpr const char* Version = "5";

    static std::string Hello(std::int64_t nowMilliseconds, std::string_view host, std::string_view session);
    static std::string Pong();
    // The moving of a session from long polling to a WebSocket: the server's first
    // frame on the new socket, and its last on long polling.
    static std::string SwitchAck() { return "{\"t\":\"c\",\"d\":{\"t\":\"a\",\"d\":{}}}"; }
    static std::string EndOfTransmission() { return "{\"t\":\"c\",\"d\":{\"t\":\"n\",\"d\":{}}}"; }
    static std::string Answer(std::int64_t request, std::string_view status, std::string_view dataJson);
    static std::string AnswerOk(std::int64_t request) { return Answer(request, "ok", "{}"); }
    // "d" replaces the value at the path, "m" merges an object of relative paths.
    static std::string Push(char action, std::string_view path, std::string_view dataJson, std::optional<std::int64_t> tag = std::nullopt);
    // The server no longer serves this listen (its account lost the right to read it).
    static std::string ListenRevoked(std::string_view path, const Platform::Json* query);
    // The connection's sign-in ended (its token expired); the client signs in again.
    static std::string AuthRevoked(std::string_view status, std::string_view reason);

    static std::string Text(const Platform::Json& value);
    static std::string PathText(std::string_view path);
};

}
