/*
 * Computes a base64 SHA-1 fingerprint for a stored tree node or a JSON value, working from the
 * leaves up. Both overloads of Of recurse into the children, then HashOfChildren sorts the key and
 * hash pairs and hashes their joined text. Empty text means no value at each level, so a branch
 * whose children are all absent hashes like an absent one.
 */
#include "server/realtime/SdkHash.h"

#include "platform/backend/QueryOrdering.h"

#include "platform/backend/embedded/MemoryTree.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace Server {
namespace {
// The digest library sets itself up on first use and keeps what that thread
// allocated for good; done here, at load on the main thread, rather than on the
// first transaction in the store's thread.
const bool digestsReady = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

std::string Sha1Base64(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    // Base64 gives 4 characters for each 3 bytes begun, so SHA-1's 20 bytes become 28. The extra
    // byte holds the terminating zero, which the returned length leaves out.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
}

// Takes booleans, numbers and strings only: for null, an array or an object the last line would
// throw, so callers rule those out first.
std::string LeafText(const Platform::Json& leaf)
{
    if (leaf.is_boolean())
        return leaf.get<bool>() ? "boolean:true" : "boolean:false";
    if (leaf.is_number()) {
        // Integers become doubles first, so 1 and 1.0 both give "number:3ff0000000000000".
        auto bits = std::bit_cast<std::uint64_t>(leaf.get<double>());
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        return std::string("number:") + hex;
    }
    return "string:" + leaf.get<std::string>();
}

std::string HashOfChildren(std::vector<std::pair<std::string_view, std::string>>& children)
{
    // The order of the keys changes the digest. The keys are views into the caller's node, which
    // must outlive this call.
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return Platform::QueryOrdering::KeyLess(a.first, b.first); });
    std::string text;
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
    // An array gets the empty hash, just as an absent value does.
    if (!value.is_object())
        return {};
    std::vector<std::pair<std::string_view, std::string>> children;
    children.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it)
        children.emplace_back(it.key(), Of(it.value()));
    return HashOfChildren(children);
}

}
