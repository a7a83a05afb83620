#include "platform/backend/rest/RestJson.h"

#include "platform/json/OutsideJson.h"

namespace Platform {

std::optional<Json> RestJson::Parse(std::string_view text)
{
    JsonLimits limits;
    limits.maxDepth = MaxDepth;
    auto parsed = ParseOutsideJson(text, limits);
    if (!parsed)
        return std::nullopt;
    return std::move(parsed.value);
}

}
