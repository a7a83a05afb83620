/*
 * Decodes, encodes and steps through UTF-8. Next holds the full validity check, and IsValid and
 * Sanitize both loop over it, so they agree on what is invalid. Counting and stepping only ask
 * whether a byte is a continuation byte (10xxxxxx), which is cheaper but finds true character
 * boundaries only in valid text.
 */
#include "platform/core/Utf8.h"

namespace Platform {

// `position` must be below text.size(), as the lead byte is read unchecked. On failure `codePoint`
// is left untouched.
bool Utf8::Next(std::string_view text, std::size_t& position, char32_t& codePoint)
{
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(position);
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        ++position;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        // The smallest code point that needs this length. A lower result is an overlong form: C0
        // 80 decodes to 0, below 0x80, and is refused.
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++position;
        return false;
    }
    if (position + length > text.size()) {
        ++position;
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(position + i);
        if ((next & 0xC0) != 0x80) {
            // Moves past the lead byte alone, so the byte that broke the sequence is tried next as
            // a lead: in C3 41 the 'A' survives.
            ++position;
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++position;
        return false;
    }
    codePoint = value;
    position += length;
    return true;
}

// The caller supplies a valid code point; surrogates and the upper limit are not checked here.
void Utf8::Append(std::string& text, char32_t codePoint)
{
    if (codePoint < 0x80) {
        text.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool Utf8::IsValid(std::string_view text)
{
    std::size_t position = 0;
    char32_t codePoint;
    while (position < text.size())
        if (!Next(text, position, codePoint))
            return false;
    return true;
}

std::string Utf8::Sanitize(std::string_view text)
{
    if (IsValid(text))
        return std::string(text);
    std::string clean;
    clean.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t start = position;
        char32_t codePoint;
        if (Next(text, position, codePoint))
            clean.append(text.substr(start, position - start));
    }
    return clean;
}

std::size_t Utf8::CountCodePoints(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::size_t Utf8::Previous(std::string_view text, std::size_t position)
{
    if (position == 0)
        return 0;
    // A position past the end counts as the end, so the last character's start is returned.
    if (position > text.size())
        position = text.size();
    --position;
    while (position > 0 && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
        --position;
    return position;
}

std::size_t Utf8::Following(std::string_view text, std::size_t position)
{
    if (position >= text.size())
        return text.size();
    ++position;
    while (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)
        ++position;
    return position;
}

std::size_t Utf8::OffsetOf(std::string_view text, std::size_t count)
{
    std::size_t position = 0;
    // Counting stops early at the end of the text. For "é1" a count of 1 gives offset 2, and a
    // count of 5 gives 3.
    for (std::size_t i = 0; i < count && position < text.size(); ++i)
        position = Following(text, position);
    return position;
}

}
