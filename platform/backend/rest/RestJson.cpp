#include "platform/backend/rest/RestJson.h"

#include "platform/json/OutsideJson.h"

namespace Platform {

std::optional<Json> RestJson::Parse(std::string_view text)
{
    // The outside-JSON reader limits the nesting while it reads and stays linear in
    // the number of keys, which an ordered object's own parser does not.
    auto parsed = ParseOutsideJson(text, JsonLimits { .maxDepth = MaxDepth });
    if (!parsed)
        return std::nullopt;
    return std::move(parsed.value);
}

}
