#pragma once
// A query as the SDKs' realtime protocol sends it with a listen or a get: an index
// ("i": ".key", ".value", a child path, or absent for the priority index, which
// orders every child of this tree by key since it stores no priorities), bounds
// ("sp"/"sn"/"sin", "ep"/"en"/"ein": a value, an optional key name, inclusive or
// not) and a limit ("l" with "vf": "l" from the start, "r" from the end).
#include "platform/backend/QueryParams.h"
#include "platform/json/Json.h"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // One child of a location with the value it is ordered by.
    struct RankedChild {
        std::string_view key;
        const Platform::TreeNode* node { nullptr };
        bool ordered { false };
        Platform::Json order;

        const Platform::Json* Order() const { return ordered ? &order : nullptr; }
    };
    // The children of one node in a query's order. Valid while the tree is unchanged;
    // queries with the same OrderIdentity rank a node alike, so one ranking serves
    // every such query after a write.
    struct Ranking {
        std::vector<RankedChild> children;
        std::unordered_map<std::string_view, std::size_t> positions;
    };
    // What a location keeps of its window between writes: the keys inside it and the
    // values they were ordered by (null when not ordered).
    using Members = std::map<std::string, Platform::Json, std::less<>>;

    // The same query as a REST query or an event stream states it; none when it
    // cannot be one.
    static std::optional<ListenQuery> FromParams(const Platform::QueryParams& params);
    // The query of a "q" object; why it cannot be one in `error` otherwise. A
    // missing or empty object is the default query (the whole value).
    static std::optional<ListenQuery> Parse(const Platform::Json* query, std::string& error);

    // Without bounds or a limit the window is the whole value at the location.
    bool LoadsAllData() const { return !_start && !_end && !_limit; }
    // Names the query: two listens with the same identity watch the same window.
    const std::string& Identity() const { return _identity; }

    bool HasLimit() const { return _limit.has_value(); }
    const std::string& OrderIdentity() const { return _orderIdentity; }

    // What a listener of this query sees at `path`; nullptr when nothing. With
    // `members`, also what a location keeps of that window.
    std::shared_ptr<const Platform::Json> Window(const Platform::MemoryTree& tree, std::string_view path, Members* members = nullptr) const;

    // Only the members of the window at `path`, without copying its values.
    void MembersAt(const Platform::MemoryTree& tree, std::string_view path, Members& members) const;

    Ranking Rank(const Platform::TreeNode& node) const;
    // Whether the child `key` of the ranked node is inside this query's window.
    bool InWindow(const Ranking& ranking, std::string_view key) const;
    // The same for a query without a limit, which needs no ranking of the others.
    bool InBounds(std::string_view key, const Platform::TreeNode& child) const;
    // The value a child is ordered by, as Members keeps it.
    Platform::Json MemberOrder(const Platform::TreeNode& child) const;

private:
    RankedChild Ranked(std::string_view key, const Platform::TreeNode& child) const;
    // The value `child` is ordered by, in `order`; false when it has none.
    bool OrderValue(const Platform::TreeNode& child, Platform::Json& order) const;
    int CompareToBound(const RankedChild& entry, const Bound& bound) const;
    bool InBounds(const RankedChild& entry) const;
    bool EntryLess(const RankedChild& a, const RankedChild& b) const;
    // The part [first, last) of the ranked children inside the window.
    std::pair<std::size_t, std::size_t> Cut(const Ranking& ranking) const;

    Index _index { Index::Priority };
    std::string _child;
    // The child path split once, for ordering every child of every window.
    std::vector<std::string> _childSegments;
    std::optional<Bound> _start;
    std::optional<Bound> _end;
    std::optional<std::int64_t> _limit;
    bool _fromRight { false };
    std::string _identity;
    std::string _orderIdentity;
};

}
