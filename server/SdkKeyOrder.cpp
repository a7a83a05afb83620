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

// Texts compare as the SDKs' strings do, by UTF-16 code units. That is the UTF-8
// byte order but for one case: where the texts first differ, a character of U+E000
// to U+FFFF (lead byte EE or EF) comes after one beyond U+FFFF (F0 to F4), whose
// surrogates are D800 to DFFF.
int CompareAsUtf16(std::string_view a, std::string_view b)
{
    auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (left == a.end() || right == b.end())
        return left == a.end() ? -1 : 1;
    auto x = static_cast<unsigned char>(*left), y = static_cast<unsigned char>(*right);
    auto highPlane = [](unsigned char lead) { return lead == 0xEE || lead == 0xEF; };
    auto beyondPlane = [](unsigned char lead) { return lead >= 0xF0; };
    if ((highPlane(x) && beyondPlane(y)) || (beyondPlane(x) && highPlane(y)))
        return x < y ? 1 : -1;
    return x < y ? -1 : 1;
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
    return CompareAsUtf16(a, b);
}

}
