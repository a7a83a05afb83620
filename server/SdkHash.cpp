/*
 * Computes a Base64 SHA-1 hash of a stored tree or a JSON value, from the bottom up. A leaf is
 * hashed as text tagged with its type; a parent is hashed over the keys and hashes of its
 * children, sorted by SdkKeyLess. The empty string means there is no value, and it travels upward:
 * a parent whose children all have empty hashes gets one too. Both Of overloads go through
 * LeafText and HashOfChildren, so a change there affects both.
 */
#include "server/SdkHash.h"

#include "platform/backend/embedded/MemoryTree.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace Server {
namespace {
std::string Sha1Base64(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    // Base64 takes four characters for every three bytes begun, plus the closing zero
    // EVP_EncodeBlock writes; the 20 bytes of SHA-1 become 28 characters.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
}

// Null must be sorted out before the call: the string conversion at the end throws for it.
std::string LeafText(const Platform::Json& leaf)
{
    if (leaf.is_boolean())
        return leaf.get<bool>() ? "boolean:true" : "boolean:false";
    if (leaf.is_number()) {
        // Numbers are hashed by the bits of their double, so 1 and 1.0 agree: both give
        // number:3ff0000000000000.
        auto bits = std::bit_cast<std::uint64_t>(leaf.get<double>());
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        return std::string("number:") + hex;
    }
    return "string:" + leaf.get<std::string>();
}

// The SDKs read a key as a 32-bit integer more widely than the tree does ("007" is
// 7, "-0" is 0); equal numbers put the shorter key first.
std::optional<std::int64_t> SdkInteger(std::string_view key)
{
    auto digits = key.starts_with('-') ? key.substr(1) : key;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // For "000" there is no other digit, so the minimum leaves an empty text and the value stays
    // 0.
    auto significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // Ten digits are enough for 2147483647, and stopping there keeps the sum below from
    // overflowing 64 bits.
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
            // U+1F600 becomes F600 here, which splits into D83D and DE00.
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
    }
    return units;
}

bool SdkKeyLess(std::string_view a, std::string_view b)
{
    auto x = SdkInteger(a), y = SdkInteger(b);
    if (x && y)
        return *x != *y ? *x < *y : a.size() < b.size();
    // A key that reads as an integer comes before one that does not.
    if (x || y)
        return x.has_value();
    return Utf16(a) < Utf16(b);
}

std::string HashOfChildren(std::vector<std::pair<std::string_view, std::string>>& children)
{
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return SdkKeyLess(a.first, b.first); });
    std::string text;
    // Children without a value are left out, so {"a":1,"b":null} hashes as {"a":1} does: over
    // ":a:" followed by the hash of 1.
    for (const auto& [key, hash] : children)
        if (!hash.empty())
            text.append(":").append(key).append(":").append(hash);
    return text.empty() ? std::string() : Sha1Base64(text);
}
}

std::string SdkHash::Of(const Platform::TreeNode* node)
{
    if (!node)
        return {};
    if (node->IsLeaf())
        return node->leaf.is_null() ? std::string() : Sha1Base64(LeafText(node->leaf));
    // The keys are views into the node, which must not change until the hash is made.
    std::vector<std::pair<std::string_view, std::string>> children;
    children.reserve(node->children.size());
    for (const auto& [key, child] : node->children)
        children.emplace_back(key, Of(child.get()));
    return HashOfChildren(children);
}

std::string SdkHash::Of(const Platform::Json& value)
{
    if (value.is_null())
        return {};
    if (!value.is_object() && !value.is_array())
        return Sha1Base64(LeafText(value));
    if (!value.is_object())
        return {};
    std::vector<std::pair<std::string_view, std::string>> children;
    children.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it)
        children.emplace_back(it.key(), Of(it.value()));
    return HashOfChildren(children);
}

}
