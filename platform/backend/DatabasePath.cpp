/*
 * Checks keys and paths and takes normalised paths apart by plain text work. Normalize is the
 * gate: it runs KeyError on each segment and builds the slash-separated form that the other
 * functions expect without checking it again. Refusals come back as a message, with an empty
 * string for success.
 */
#include "platform/backend/DatabasePath.h"

#include "platform/core/Utf8.h"

#include <cstdint>

namespace Platform {
std::string DatabasePath::KeyError(std::string_view key)
{
    if (key.empty())
        return "A key must not be empty.";
    // Counts bytes, not characters: 256 characters of three bytes each are the most that fit.
    if (key.size() > MaxKeyBytes)
        return "The key is longer than 768 bytes.";
    if (key == ".priority" || key == ".value")
        return PrioritiesUnsupported;
    for (char c : key) {
        // The cast keeps UTF-8 bytes above 0x7F from being negative where char is signed, which
        // would make them look like control characters.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return "The key \"" + std::string(key.substr(0, 64)) + "\" contains a control character.";
        if (c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/')
            return "The key \"" + std::string(key.substr(0, 64)) + "\" contains one of . $ # [ ] /.";
    }
    if (!Utf8::IsValid(key))
        return "The key is not valid UTF-8.";
    return {};
}

std::string DatabasePath::Normalize(std::string_view path, std::string& normalized)
{
    normalized.clear();
    normalized.reserve(path.size());
    int depth = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        // Empty segments are skipped, so "/a//b/" becomes "a/b", and "" or "/" becomes the root.
        if (end > start) {
            auto key = path.substr(start, end - start);
            if (auto error = KeyError(key); !error.empty())
                return error;
            // Counts the key before comparing, so the 31st key passes and the 32nd is refused;
            // normalized then keeps the part built so far.
            if (++depth > MaxDepth)
                return "The path is deeper than 31 levels.";
            if (!normalized.empty())
                normalized += '/';
            normalized.append(key);
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string_view> DatabasePath::Segments(std::string_view normalized)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // The root gives no segments; the views point into the argument's text, which must outlive
    // them.
    while (start < normalized.size()) {
        auto end = normalized.find('/', start);
        if (end == std::string_view::npos)
            end = normalized.size();
        segments.push_back(normalized.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

int DatabasePath::Depth(std::string_view normalized)
{
    if (normalized.empty())
        return 0;
    int depth = 1;
    for (char c : normalized)
        depth += c == '/';
    return depth;
}

std::string DatabasePath::Join(std::string_view parent, std::string_view child)
{
    if (parent.empty())
        return std::string(child);
    if (child.empty())
        return std::string(parent);
    std::string joined;
    joined.reserve(parent.size() + 1 + child.size());
    joined.append(parent).append("/").append(child);
    return joined;
}

std::string_view DatabasePath::LastKey(std::string_view normalized)
{
    auto slash = normalized.rfind('/');
    return slash == std::string_view::npos ? normalized : normalized.substr(slash + 1);
}

std::string_view DatabasePath::Parent(std::string_view normalized)
{
    auto slash = normalized.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : normalized.substr(0, slash);
}

bool DatabasePath::Contains(std::string_view ancestor, std::string_view path)
{
    if (ancestor.empty())
        return true;
    if (!path.starts_with(ancestor))
        return false;
    // The byte after the prefix must be a slash: "a/b" contains "a/b/c" but not "a/bc".
    return path.size() == ancestor.size() || path[ancestor.size()] == '/';
}

}
