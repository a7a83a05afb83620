/*
 * Builds the JSON error body and the text of one stream event.
 */
#include "server/ServerLimits.h"

#include <nlohmann/json.hpp>

namespace Server {

std::string ServerLimits::ErrorBody(std::string_view text)
{
    // Invalid UTF-8 is replaced, since dump would otherwise throw.
    return nlohmann::json { { "error", std::string(text) } }.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string ServerLimits::Event(std::string_view name, std::string_view jsonData)
{
    std::string event;
    // 16 covers the fixed text: 7 + 7 + 2.
    event.reserve(name.size() + jsonData.size() + 16);
    event.append("event: ").append(name).append("\ndata: ").append(jsonData).append("\n\n");
    return event;
}

}
