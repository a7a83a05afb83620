#pragma once
// A query as the SDKs' realtime protocol sends it with a listen or a get: an index
// ("i": ".key", ".value", a child path, or absent for the priority index, which
// orders every child of this tree by key since it stores no priorities), bounds
// ("sp"/"sn"/"sin", "ep"/"en"/"ein": a value, an optional key name, inclusive or
// not) and a limit ("l" with "vf": "l" from the start, "r" from the end).
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class MemoryTree;
struct TreeNode;
}

namespace Server {

class ListenQuery {
public:
    enum class Index { Priority,
        Key,
        Value,
        Child };
    struct Bound {
        Platform::Json value;
        // Absent: any key at that value is inside the bound.
        std::optional<std::string> name;
        bool inclusive { true };
    };

    // The query of a "q" object; why it cannot be one in `error` otherwise. A
    // missing or empty object is the default query (the whole value).
    static std::optional<ListenQuery> Parse(const Platform::Json* query, std::string& error);

    // Without bounds or a limit the window is the whole value at the location.
    bool LoadsAllData() const { return !_start && !_end && !_limit; }
    // Names the query: two listens with the same identity watch the same window.
    const std::string& Identity() const { return _identity; }

    // What a listener of this query sees at `path`; nullptr when nothing.
    std::shared_ptr<const Platform::Json> Window(const Platform::MemoryTree& tree, std::string_view path) const;

private:
    struct Entry;
    // The value `child` is ordered by, in `order`; false when it has none.
    bool OrderValue(const Platform::TreeNode& child, Platform::Json& order) const;
    int CompareToBound(const Entry& entry, const Bound& bound) const;
    bool EntryLess(const Entry& a, const Entry& b) const;

    Index _index { Index::Priority };
    std::string _child;
    // The child path split once, for ordering every child of every window.
    std::vector<std::string> _childSegments;
    std::optional<Bound> _start;
    std::optional<Bound> _end;
    std::optional<std::int64_t> _limit;
    bool _fromRight { false };
    std::string _identity;
};

}
