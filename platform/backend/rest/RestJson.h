#pragma once
// Reads the JSON of the REST transport's answers and events, which come from the
// network: nesting is limited before anything is built, and text that is not
// well-formed UTF-8 JSON is refused. Never throws.
#include "platform/json/Json.h"

#include <optional>
#include <string_view>

namespace Platform {

class RestJson {
public:
    // The tree holds 32 levels; a little more leaves room for the wrapping of events
    // and error bodies.
    static constexpr int MaxDepth = 40;

    static std::optional<Json> Parse(std::string_view text);
};

}
