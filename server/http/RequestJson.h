#pragma once
// Reads a JSON request body from a client with the reader for outside input: linear
// time, nesting limited to the tree's depth, UTF-8 checked, nothing thrown.
#include "platform/json/Json.h"

#include <string>
#include <string_view>

namespace Server {

class RequestJson {
public:
    static constexpr int MaxNesting = 32;

    // False when `text` is not one JSON value within the limits.
    static bool Read(std::string_view text, Platform::Json& value);
    // A realtime message: its envelope holds a value four levels down.
    static bool ReadMessage(std::string_view text, Platform::Json& value);
};

}
