#include "server/SdkKeyOrder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace Server {
namespace {
// The SDKs read a key as a 32-bit integer more widely than the tree does ("007" is
// 7, "-0" is 0); equal numbers put the shorter key first.
std::optional<std::int64_t> SdkInteger(std::string_view key)
{
    auto digits = key.starts_with('-') ? key.substr(1) : key;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    auto significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (significant.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : significant)
        value = value * 10 + (c - '0');
    if (key.starts_with('-'))
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

// Texts compare as the SDKs' strings do, by UTF-16 code units: a character beyond
// U+FFFF sorts before U+E000 to U+FFFF.
std::u16string Utf16(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2
            : byte < 0xF0                          ? 3
                                                   : 4;
        char32_t point = length == 1 ? byte : length == 2 ? byte & 0x1F
            : length == 3                                 ? byte & 0x0F
                                                          : byte & 0x07;
        for (int k = 1; k < length && i + k < text.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (point > 0xFFFF) {
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
    }
    return units;
}

}

int SdkKeyOrder::Compare(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0;
    auto x = SdkInteger(a), y = SdkInteger(b);
    if (x && y) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
        return a.size() < b.size() ? -1 : 1;
    }
    if (x || y)
        return x ? -1 : 1;
    return Utf16(a) < Utf16(b) ? -1 : 1;
}

}
