#pragma once
// UTF-8 helpers for text editing and layout, and for checking outside input. Invalid sequences (stray
// continuation bytes, overlong forms, surrogates, values past U+10FFFF, cut-off
// sequences) count as invalid and are dropped by Sanitize.
#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

class Utf8 {
public:
    // Decodes the code point at `position` and moves past it. On an invalid byte it
    // moves one byte on and returns false.
    static bool Next(std::string_view text, std::size_t& position, char32_t& codePoint);
    static void Append(std::string& text, char32_t codePoint);
    static bool IsValid(std::string_view text);
    // The text without its invalid bytes.
    static std::string Sanitize(std::string_view text);
    static std::size_t CountCodePoints(std::string_view text);
    // The boundary before / after the character at a boundary `position`
    // (the text is valid).
    static std::size_t Previous(std::string_view text, std::size_t position);
    static std::size_t Following(std::string_view text, std::size_t position);
    // The byte offset of the `count`th code point (the end when past it).
    static std::size_t OffsetOf(std::string_view text, std::size_t count);
};

}
