/*
 * Builds error bodies through the JSON writer and events by plain joining, so an event's name and
 * data must contain no line breaks.
 */
#include "server/ServerLimits.h"
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

namespace Server {

std::string ServerLimits::ErrorBody(std::string_view text)
{
    return Platform::JsonWriter::Write(nlohmann::json { { "error", std::string(text) } });
}

std::string ServerLimits::Event(std::string_view name, std::string_view jsonData)
{
    std::string event;
    // The fixed parts are 7, 7 and 2 characters, 16 in all.
    event.reserve(name.size() + jsonData.size() + 16);
    event.append("event: ").append(name).append("\ndata: ").append(jsonData).append("\n\n");
    return event;
}

}
