#pragma once
// The key and path rules of the realtime tree: keys are 1–768 bytes of UTF-8 with
// none of . $ # [ ] / and no ASCII control characters; paths are fewer than 32
// levels deep. Paths are kept normalised: slash-separated, no empty segments, no
// leading or trailing slash, the root is the empty path.
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class DatabasePath {
public:
    static constexpr int MaxDepth = 31;
    static constexpr std::size_t MaxKeyBytes = 768;
    // The tree keeps no priorities, so the keys that carry them are refused by name.
    static constexpr const char* PrioritiesUnsupported = "Priorities are not supported by this server: \".priority\" and \".value\" cannot be written or read.";

    // Why the key is refused; empty when it is valid.
    static std::string KeyError(std::string_view key);
    // Normalises `path` into `normalized`; returns why it is refused, or empty.
    static std::string Normalize(std::string_view path, std::string& normalized);

    static std::vector<std::string_view> Segments(std::string_view normalized);
    static int Depth(std::string_view normalized);
    static std::string Join(std::string_view parent, std::string_view child);
    static std::string_view LastKey(std::string_view normalized);
    static std::string_view Parent(std::string_view normalized);
    // True when `ancestor` is `path` itself or a location above it.
    static bool Contains(std::string_view ancestor, std::string_view path);
    static bool Overlap(std::string_view a, std::string_view b) { return Contains(a, b) || Contains(b, a); }
};

}
