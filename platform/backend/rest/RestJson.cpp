#include "platform/backend/rest/RestJson.h"

#include <nlohmann/json.hpp>

namespace Platform {
namespace {
// The deepest nesting of objects and arrays in the text, counted without building
// anything (the parser below would otherwise build what it is given first).
bool WithinDepth(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}
}

std::optional<Json> RestJson::Parse(std::string_view text)
{
    if (!WithinDepth(text, MaxDepth))
        return std::nullopt;
    auto value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

}
