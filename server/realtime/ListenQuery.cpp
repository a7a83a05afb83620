/*
 * Checks a listen's query and works out which children of a node it selects. Parse does the
 * checking, and FromParams builds the same JSON form and goes through it, so both kinds of query
 * get the same rules and identities. To select, Rank sorts a node's children by the query's order
 * and Cut finds the range that bounds and limit leave; MembersAt, InWindow and Window read their
 * answers from that range. A ranking points into the tree's nodes, so it must not be used after
 * the tree changes.
 */
#include "server/realtime/ListenQuery.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/backend/embedded/MemoryTree.h"
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace Server {
namespace {
using Platform::Json;
using Platform::QueryOrdering;

// These two names stand for positions before and after all keys. CompareNames recognises them
// ahead of the ordinary key comparison.
constexpr std::string_view minName = "[MIN_NAME]";
constexpr std::string_view maxName = "[MAX_NAME]";
// Small enough for a 32-bit size, so the casts in Cut cannot lose digits.
constexpr std::int64_t maxLimit = 1'000'000'000;

// The sign tells where the key lies relative to the name. The two special names never give 0, so a
// bound that uses one comes out the same whether it is inclusive or not.
int CompareNames(std::string_view key, std::string_view name)
{
    if (name == minName)
        return 1;
    if (name == maxName)
        return -1;
    return Platform::QueryOrdering::CompareKeys(key, name);
}

bool IsScalar(const Json& value) { return value.is_null() || value.is_boolean() || value.is_number() || value.is_string(); }

// Reads one bound; false with `error` set when its fields have the wrong kinds.
bool ReadBound(const Json& query, const char* valueField, const char* nameField, const char* inclusiveField, std::optional<ListenQuery::Bound>& bound,
    std::string& error)
{
    // Without a value there is no bound, and a name or inclusive flag sent alone is ignored. A
    // value of null does count as a bound.
    auto value = query.find(valueField);
    if (value == query.end())
        return true;
    ListenQuery::Bound read;
    read.value = *value;
    if (!IsScalar(read.value)) {
        error = std::string("The query bound \"") + valueField + "\" must be a scalar.";
        return false;
    }
    if (auto name = query.find(nameField); name != query.end()) {
        if (!name->is_string()) {
            error = std::string("The query field \"") + nameField + "\" must be a key.";
            return false;
        }
        read.name = name->get<std::string>();
    }
    if (auto inclusive = query.find(inclusiveField); inclusive != query.end()) {
        if (!inclusive->is_boolean()) {
            error = std::string("The query field \"") + inclusiveField + "\" must be true or false.";
            return false;
        }
        read.inclusive = inclusive->get<bool>();
    }
    // Assigned after all fields passed, so a refused bound leaves the caller's untouched.
    bound = std::move(read);
    return true;
}

// An absent bound is null while a bound at null is an array starting with null, so the two give
// different identities.
Json BoundIdentity(const std::optional<ListenQuery::Bound>& bound)
{
    if (!bound)
        return nullptr;
    return Json::array({ bound->value, bound->name ? Json(*bound->name) : Json(nullptr), bound->inclusive });
}
}

std::optional<ListenQuery> ListenQuery::FromParams(const Platform::QueryParams& params)
{
    Json query = Json::object();
    switch (params.order) {
    case Platform::QueryOrder::None:
        break;
    case Platform::QueryOrder::ByKey:
        query["i"] = ".key";
        break;
    case Platform::QueryOrder::ByValue:
        query["i"] = ".value";
        break;
    case Platform::QueryOrder::ByChild:
        query["i"] = params.orderChild;
        break;
    }
    // An equality is a range with the same value at both ends. A startAt or endAt given as well
    // overwrites its side below.
    if (params.equalTo)
        query["sp"] = query["ep"] = QueryOrdering::BoundValue(*params.equalTo);
    if (params.startAt)
        query["sp"] = QueryOrdering::BoundValue(*params.startAt);
    if (params.endAt)
        query["ep"] = QueryOrdering::BoundValue(*params.endAt);
    // If both limits are given, the first one wins and the window is cut from the left.
    if (params.limitToFirst || params.limitToLast) {
        query["l"] = params.limitToFirst ? *params.limitToFirst : *params.limitToLast;
        query["vf"] = params.limitToFirst ? "l" : "r";
    }
    // The message is dropped: a caller of FromParams learns of a refusal from the empty result
    // alone.
    std::string error;
    return Parse(&query, error);
}

// A missing or null query is accepted and leaves the defaults in place. On refusal the result is
// empty and `error` says why.
std::optional<ListenQuery> ListenQuery::Parse(const Json* query, std::string& error)
{
    ListenQuery parsed;
    if (query && !query->is_null()) {
        if (!query->is_object()) {
            error = "A query must be an object.";
            return std::nullopt;
        }
        if (auto index = query->find("i"); index != query->end()) {
            if (!index->is_string()) {
                error = "The query index must be a text.";
                return std::nullopt;
            }
            const auto& name = index->get_ref<const std::string&>();
            // The dotted names are matched before the text is taken as a path. Any other text must
            // normalize to a path that is not empty.
            if (name == ".key")
                parsed._index = Index::Key;
            else if (name == ".value")
                parsed._index = Index::Value;
            else if (name == ".priority")
                parsed._index = Index::Priority;
            else if (auto problem = Platform::DatabasePath::Normalize(name, parsed._child); !problem.empty() || parsed._child.empty()) {
                error = "The query index is not a child path.";
                return std::nullopt;
            } else {
                parsed._index = Index::Child;
                for (auto segment : Platform::DatabasePath::Segments(parsed._child))
                    parsed._childSegments.emplace_back(segment);
            }
        }
        if (!ReadBound(*query, "sp", "sn", "sin", parsed._start, error) || !ReadBound(*query, "ep", "en", "ein", parsed._end, error))
            return std::nullopt;
        // CompareToBound reads a key bound as a string without looking again, and nlohmann's
        // get_ref throws on any other kind.
        if (parsed._index == Index::Key)
            for (const auto* bound : { &parsed._start, &parsed._end })
                if (*bound && !(*bound)->value.is_string()) {
                    error = "A query ordered by key has keys as its bounds.";
                    return std::nullopt;
                }
        if (auto limit = query->find("l"); limit != query->end()) {
            // The kind is tested before the number is read. A fraction type such as 2.0 is
            // refused, and an unsigned number too large for 64 signed bits turns negative and
            // fails the lower check.
            if (!limit->is_number_integer() || limit->get<std::int64_t>() < 1 || limit->get<std::int64_t>() > maxLimit) {
                error = "The query limit must be a whole number from 1.";
                return std::nullopt;
            }
            parsed._limit = limit->get<std::int64_t>();
            // The side is looked at when there is a limit and is ignored otherwise; left out, it
            // means the left.
            auto from = query->find("vf");
            if (from != query->end() && !(from->is_string() && (*from == "l" || *from == "r"))) {
                error = "The query field \"vf\" must be \"l\" or \"r\".";
                return std::nullopt;
            }
            parsed._fromRight = from != query->end() && *from == "r";
        }
    }
    // Built from the parsed fields and not from the client's text, so the order of fields does not
    // matter, and a limit of 2 with "vf" as "l" equals the same limit without it. ListenHub groups
    // listeners by this text.
    Json identity = Json::array({ static_cast<int>(parsed._index), parsed._child, BoundIdentity(parsed._start), BoundIdentity(parsed._end),
        parsed._limit ? Json(*parsed._limit) : Json(nullptr), parsed._fromRight });
    parsed._identity = Platform::JsonWriter::Write(identity);
    // Leaves out bounds and limit, so queries that sort children alike share it even when their
    // windows differ.
    parsed._orderIdentity = std::to_string(static_cast<int>(parsed._index)) + '/' + parsed._child;
    return parsed;
}

// Finds the value a child is sorted by; false means it has none. With the child path "info/score",
// {"info":{"score":7}} gives 7 and a child without "info" gives false. The key and priority
// indexes take no value from the tree, so they give false as well.
bool ListenQuery::OrderValue(const Platform::TreeNode& child, Json& order) const
{
    const Platform::TreeNode* node = &child;
    if (_index == Index::Child) {
        for (const auto& key : _childSegments) {
            auto found = node->children.find(key);
            if (found == node->children.end())
                return false;
            node = found->second.get();
        }
    } else if (_index != Index::Value) {
        return false;
    }
    // A node with children is represented by an empty object, so its contents are neither copied
    // nor compared.
    order = node->IsLeaf() ? node->leaf : Json::object();
    return true;
}

ListenQuery::RankedChild ListenQuery::Ranked(std::string_view key, const Platform::TreeNode& child) const
{
    RankedChild entry;
    entry.key = key;
    entry.node = &child;
    entry.ordered = OrderValue(child, entry.order);
    return entry;
}

// Negative when the entry lies before the bound, zero when it is on it, positive after it. In key
// order the bound's value is itself the key, and its name is not used.
int ListenQuery::CompareToBound(const RankedChild& entry, const Bound& bound) const
{
    if (_index == Index::Key)
        return CompareNames(entry.key, bound.value.get_ref<const std::string&>());
    const Json* boundValue = bound.value.is_null() ? nullptr : &bound.value;
    if (int result = QueryOrdering::CompareValues(entry.Order(), boundValue); result != 0)
        return result;
    // The name decides between equal values. For a bound at 5 named "m", a child "k" with 5 lies
    // before it and "p" with 5 after it; without a name both are on the bound.
    return bound.name ? CompareNames(entry.key, *bound.name) : 0;
}

// Tests the bounds alone and leaves the limit out, since that depends on the other children. An
// exclusive start at 5 turns away 5 and lets 6 in.
bool ListenQuery::InBounds(const RankedChild& entry) const
{
    if (_start) {
        int result = CompareToBound(entry, *_start);
        if (result < 0 || (result == 0 && !_start->inclusive))
            return false;
    }
    if (_end) {
        int result = CompareToBound(entry, *_end);
        if (result > 0 || (result == 0 && !_end->inclusive))
            return false;
    }
    return true;
}

bool ListenQuery::InBounds(std::string_view key, const Platform::TreeNode& child) const { return InBounds(Ranked(key, child)); }

// Gives null for a child without an order value, the same form in which MembersAt and Window store
// it, so the results can be compared.
Json ListenQuery::MemberOrder(const Platform::TreeNode& child) const
{
    Json order;
    return OrderValue(child, order) ? order : Json();
}

// Equal values fall back to the key. Keys are unique within a node, so the order has no ties and
// std::sort gives the same result each time.
bool ListenQuery::EntryLess(const RankedChild& a, const RankedChild& b) const
{
    if (_index != Index::Key)
        if (int result = QueryOrdering::CompareValues(a.Order(), b.Order()); result != 0)
            return result < 0;
    return Platform::QueryOrdering::KeyLess(a.key, b.key);
}

ListenQuery::Ranking ListenQuery::Rank(const Platform::TreeNode& node) const
{
    Ranking ranking;
    ranking.children.reserve(node.children.size());
    for (const auto& [key, child] : node.children)
        ranking.children.push_back(Ranked(key, *child));
    std::sort(ranking.children.begin(), ranking.children.end(), [this](const RankedChild& a, const RankedChild& b) { return EntryLess(a, b); });
    // Filled after the sort because the positions are indexes into the sorted list, to be held
    // against the range from Cut.
    ranking.positions.reserve(ranking.children.size());
    for (std::size_t i = 0; i < ranking.children.size(); ++i)
        ranking.positions.emplace(ranking.children[i].key, i);
    return ranking;
}

// Returns a range that excludes its end. For values 1, 3, 5, 7, 9 with inclusive bounds 3 and 7 it
// is {1, 4}; a limit of 2 makes that {1, 3} from the left and {2, 4} from the right.
std::pair<std::size_t, std::size_t> ListenQuery::Cut(const Ranking& ranking) const
{
    // The children are in the order the bounds are stated in, so each bound is a
    // partition point.
    const auto& children = ranking.children;
    // True for entries that come before the window. Without a start it is false at once, so the
    // window begins at the first child.
    auto begin = std::partition_point(children.begin(), children.end(), [this](const RankedChild& entry) {
        if (!_start)
            return false;
        int result = CompareToBound(entry, *_start);
        return result < 0 || (result == 0 && !_start->inclusive);
    });
    // Searching from `begin` keeps the end from falling before it. Bounds that cross, such as a
    // start of 7 and an end of 3, thus give an empty range, and the subtraction below cannot wrap
    // around.
    auto end = std::partition_point(begin, children.end(), [this](const RankedChild& entry) {
        if (!_end)
            return true;
        int result = CompareToBound(entry, *_end);
        return result < 0 || (result == 0 && _end->inclusive);
    });
    std::size_t first = static_cast<std::size_t>(begin - children.begin());
    std::size_t last = static_cast<std::size_t>(end - children.begin());
    if (_limit && static_cast<std::size_t>(*_limit) < last - first) {
        if (_fromRight)
            first = last - static_cast<std::size_t>(*_limit);
        else
            last = first + static_cast<std::size_t>(*_limit);
    }
    return { first, last };
}

// A key that is not among the ranked children is outside. With the ranking at hand this takes a
// lookup and two binary searches, with no new sort.
bool ListenQuery::InWindow(const Ranking& ranking, std::string_view key) const
{
    auto found = ranking.positions.find(key);
    if (found == ranking.positions.end())
        return false;
    auto [first, last] = Cut(ranking);
    return found->second >= first && found->second < last;
}

void ListenQuery::MembersAt(const Platform::MemoryTree& tree, std::string_view path, Members& members) const
{
    members.clear();
    const auto* node = tree.Find(path);
    // A query that loads all data keeps no members, and a leaf has no children to select.
    if (!node || node->IsLeaf() || LoadsAllData())
        return;
    auto ranking = Rank(*node);
    auto [first, last] = Cut(ranking);
    for (std::size_t i = first; i < last; ++i)
        members.emplace(ranking.children[i].key, ranking.children[i].ordered ? ranking.children[i].order : Json());
}

// Gives null when there is nothing to show: no node, a leaf under a bounded query, or an empty
// range. `members`, if passed, is cleared first, so these cases leave it empty rather than stale.
std::shared_ptr<const Json> ListenQuery::Window(const Platform::MemoryTree& tree, std::string_view path, Members* members) const
{
    if (members)
        members->clear();
    const auto* node = tree.Find(path);
    if (!node)
        return nullptr;
    // Tested before the leaf case, because a full listen on a leaf shows its value.
    if (LoadsAllData())
        return std::make_shared<const Json>(Platform::MemoryTree::ToJson(*node));
    if (node->IsLeaf())
        return nullptr;
    auto ranking = Rank(*node);
    auto [first, last] = Cut(ranking);
    if (first == last)
        return nullptr;
    std::vector<const RankedChild*> window;
    window.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        window.push_back(&ranking.children[i]);
    // The children were chosen by the query's order but are sent in key order: if "b" with 1 and
    // "a" with 2 are chosen, "a" is appended first. Pointers are sorted here, which leaves the
    // ranking as it is.
    std::sort(window.begin(), window.end(), [](const RankedChild* a, const RankedChild* b) { return QueryOrdering::KeyLess(a->key, b->key); });
    Json result = Json::object();
    for (const auto* entry : window) {
        QueryOrdering::AppendChild(result, std::string(entry->key), Platform::MemoryTree::ToJson(*entry->node));
        if (members)
            members->emplace(entry->key, entry->ordered ? entry->order : Json());
    }
    return std::make_shared<const Json>(std::move(result));
}

}
