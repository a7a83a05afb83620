#pragma once
// Reading JSON that comes from outside the process: files, request bodies,
// stream events, command-line arguments and anything stored by another program.
//
// Such text is hostile. ParseOutsideJson reads it in time linear in its size,
// never recurses (nesting is counted while reading, and a value nested deeper
// than the limit is refused before anything is built for it), checks that every
// string is UTF-8, and keeps the keys of an object in the order the text lists
// them (a key that appears twice keeps its first position and its last value).
// It never throws. The result holds a value, so this header includes
// <nlohmann/json.hpp>.
//
// Do not use Json::parse on outside input: an ordered object looks up every key
// linearly while parsing (quadratic in the number of keys), and a value built
// that way can be copied recursively when its parent grows.
//
//     auto parsed = Platform::ParseOutsideJson(body);
//     if (!parsed)
//         return Refuse(std::string(Platform::InvalidJsonMessage) + " " +
//         parsed.error->Describe());
//     Use(std::move(parsed.value));
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The text every refusal of unreadable JSON starts with; the details follow it.
inline constexpr std::string_view InvalidJsonMessage = "Invalid data; couldn't parse JSON object, array, or value.";

struct JsonLimits {
    // Objects and arrays open at the same time: `{"a":[1]}` is two levels deep.
    // The store's tree holds 32 levels below its root.
    int maxDepth { 32 };
    // Longer text is refused before it is read.
    std::size_t maxBytes { 256 * 1024 * 1024 };
};

struct JsonParseError {
    // The byte of the text where reading stopped (0 for the first byte).
    std::size_t offset { 0 };
    // What was found there and what was expected instead.
    std::string reason;

    // "at byte 12: unexpected ','; expected a value", for appending to a message.
    std::string Describe() const;
};

struct ParsedJson {
    // The value read; null when there is an error.
    Json value;
    std::optional<JsonParseError> error;

    explicit operator bool() const { return !error; }
};

// Reads one JSON value (whitespace around it is allowed, anything else after it
// is not). Text that is empty or only whitespace is an error too.
ParsedJson ParseOutsideJson(std::string_view text, JsonLimits limits = {});

} // namespace Platform
