/*
 * Turns form text into numbers and back. Both parsers trim blanks, drop one leading plus, which
 * from_chars rejects, and require the number to fill the rest of the text.
 */
#include "screens/matches/NumberText.h"

#include "platform/json/FloatText.h"

#include <charconv>
#include <cmath>

namespace ZELK {

std::string_view NumberText::Trim(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::int32_t> NumberText::ParseInteger(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" stops at the "a" and "3000000000" exceeds 32 bits, so both give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<float> NumberText::ParseFloat(std::string_view text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan"; the finite test turns them away, so a caller never
    // gets such a coordinate.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string NumberText::Float(float value) { return Platform::FloatText::Shortest(value); }

}
