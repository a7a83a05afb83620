#pragma once
// Reads a JSON request body from a client. Outside input: the nesting is limited
// before anything recursive sees it, objects of many keys cost no more than
// linear-logarithmic time, text must be UTF-8, and nothing throws.
#include "platform/json/Json.h"

#include <string>
#include <string_view>

namespace Server {

class RequestJson {
public:
    static constexpr int MaxNesting = 40;

    // False when `text` is not one JSON value within the limits.
    static bool Read(std::string_view text, Platform::Json& value);
};

}
