/*
 * Builds the text of the server's frames by joining fixed JSON pieces around the caller's values.
 * Payloads arrive as finished JSON and go in unchanged and unchecked, so callers must pass valid
 * JSON, while plain strings pass through Text to be quoted and escaped. The functions share no
 * state.
 */
#include "server/realtime/RealtimeFrames.h"
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

namespace Server {

std::string RealtimeFrames::Text(const Platform::Json& value) { return Platform::JsonWriter::Write(value); }

// The path comes without its leading slash: "a/b" gives "/a/b", and an empty path gives "/".
std::string RealtimeFrames::PathText(std::string_view path) { return Text(Platform::Json("/" + std::string(path))); }

std::string RealtimeFrames::Hello(std::int64_t now, std::string_view host, std::string_view session)
{
    Platform::Json hello = { { "ts", now }, { "v", Version }, { "h", std::string(host) }, { "s", std::string(session) } };
    return "{\"t\":\"c\",\"d\":{\"t\":\"h\",\"d\":" + Text(hello) + "}}";
}

std::string RealtimeFrames::Pong() { return "{\"t\":\"c\",\"d\":{\"t\":\"o\",\"d\":{}}}"; }

std::string RealtimeFrames::Answer(std::int64_t request, std::string_view status, std::string_view dataJson)
{
    std::string frame;
    // The 48 covers 38 fixed characters and a request number of up to 10 digits; a longer one only
    // makes the string grow.
    frame.reserve(dataJson.size() + status.size() + 48);
    frame.append("{\"t\":\"d\",\"d\":{\"r\":").append(std::to_string(request)).append(",\"b\":{\"s\":");
    frame.append(Text(Platform::Json(std::string(status)))).append(",\"d\":").append(dataJson).append("}}}");
    return frame;
}

// Push('d', "a", "1", 7) gives {"t":"d","d":{"a":"d","b":{"p":"/a","d":1,"t":7}}}; without a tag
// the inner "t" is left out.
std::string RealtimeFrames::Push(char action, std::string_view path, std::string_view dataJson, std::optional<std::int64_t> tag)
{
    std::string frame;
    frame.reserve(dataJson.size() + path.size() + 64);
    frame.append("{\"t\":\"d\",\"d\":{\"a\":\"").append(1, action).append("\",\"b\":{\"p\":").append(PathText(path));
    frame.append(",\"d\":").append(dataJson);
    if (tag)
        frame.append(",\"t\":").append(std::to_string(*tag));
    frame.append("}}}");
    return frame;
}

std::string RealtimeFrames::ListenRevoked(std::string_view path, const Platform::Json* query)
{
    std::string frame = "{\"t\":\"d\",\"d\":{\"a\":\"c\",\"b\":{\"p\":" + PathText(path);
    // The query goes out inside an array, and a missing or null one leaves "q" out.
    if (query && !query->is_null())
        frame += ",\"q\":" + Text(Platform::Json::array({ *query }));
    return frame + "}}}";
}

std::string RealtimeFrames::AuthRevoked(std::string_view status, std::string_view reason)
{
    return "{\"t\":\"d\",\"d\":{\"a\":\"ac\",\"b\":{\"s\":" + Text(Platform::Json(std::string(status))) + ",\"d\":" + Text(Platform::Json(std::string(reason)))
        + "}}}";
}

}
