/*
 * Turns request text into Platform::Json in three passes: NestingWithin scans it for depth without
 * recursion, nlohmann parses it, and Ordered rebuilds the result. Ordered recurses once per level,
 * so the scan has to come first. `value` is written only when the scan and the parse have passed.
 */
#include "server/RequestJson.h"

#include "platform/backend/QueryOrdering.h"

#include <nlohmann/json.hpp>

namespace Server {
namespace {
bool NestingWithin(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets inside texts are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if (c == '}' || c == ']') {
            // Extra closing brackets can take this below zero; the parser then rejects the text.
            --depth;
        }
    }
    return true;
}

// The parsed value in the application's ordered form. Plain json sorts its keys, so
// building from it needs no search for duplicates.
Platform::Json Ordered(nlohmann::json&& value)
{
    if (value.is_object()) {
        Platform::Json object = Platform::Json::object();
        for (auto& [key, child] : value.items())
            Platform::QueryOrdering::AppendChild(object, key, Ordered(std::move(child)));
        return object;
    }
    if (value.is_array()) {
        Platform::Json array = Platform::Json::array();
        for (auto& child : value)
            array.push_back(Ordered(std::move(child)));
        return array;
    }
    return Platform::Json(std::move(value));
}
}

bool RequestJson::Read(std::string_view text, Platform::Json& value)
{
    if (!NestingWithin(text, MaxNesting))
        return false;
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return false;
    value = Ordered(std::move(parsed));
    return true;
}

}
