/*
 * Decides how children of a location sort and which of them a query keeps. Apply is the centre: it
 * pairs each child with its OrderValue, sorts the pairs with CompareValues and CompareKeys, drops
 * those outside the bounds from BoundValue, cuts to the limit and copies the rest with
 * SortedByKey. Apply does not check the query itself, so Validate has to accept the params first.
 * Nothing here holds state; the results are fresh copies, except for OrderValue, which points into
 * its argument.
 */
#include "platform/backend/QueryOrdering.h"

#include "platform/backend/DatabasePath.h"
#include "platform/json/FloatText.h"
#include "platform/json/JsonObjects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace Platform {
namespace {
// The place of a kind of value in the order, with gaps for nothing: a missing value and a JSON
// null share 0, and false and true have ranks of their own. CompareValues relies on 3 meaning
// number and 4 meaning text.
int Rank(const Json* value)
{
    if (!value || value->is_null())
        return 0;
    if (value->is_boolean())
        return value->get<bool>() ? 2 : 1;
    if (value->is_number())
        return 3;
    if (value->is_string())
        return 4;
    return 5;
}

int CompareNumbers(const Json& a, const Json& b)
{
    if (a.is_number_integer() && b.is_number_integer()) {
        auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
        return x < y ? -1 : x > y ? 1
                                  : 0;
    }
    if (a.is_number_unsigned() && b.is_number_unsigned()) {
        auto x = a.get<std::uint64_t>(), y = b.get<std::uint64_t>();
        return x < y ? -1 : x > y ? 1
                                  : 0;
    }
    // A whole number and a fraction meet here as doubles, so 2 and 2.0 tie and the keys decide.
    auto x = a.get<double>(), y = b.get<double>();
    return x < y ? -1 : x > y ? 1
                              : 0;
}

// One child while Apply works on it. The key and both pointers refer into the node given to Apply,
// so an entry must not outlive that call. The order pointer is null when sorting by key or when
// the child lacks the ordered value.
struct Entry {
    std::string_view key;
    const Json* value;
    const Json* order;
};
}

std::optional<std::int32_t> QueryOrdering::IntegerKey(std::string_view key)
{
    auto digits = key.starts_with('-') ? key.substr(1) : key;
    // A lone "-" leaves no digits and is therefore a text.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // For "000" the search finds nothing, and the minimum turns that into an empty rest, which
    // reads as 0.
    auto significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // Leading zeros are already gone, so more than ten digits cannot fit 32 bits. Stopping here
    // also keeps the sum below from overflowing 64 bits.
    if (significant.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : significant)
        value = value * 10 + (c - '0');
    if (key.starts_with('-'))
        value = -value;
    // Ten digits can still be too many: "2147483647" is an integer key, "2147483648" sorts as a
    // text.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

int QueryOrdering::CompareTexts(std::string_view a, std::string_view b)
{
    // The first differing byte decides. When one text is the beginning of the other, the shorter
    // comes first.
    auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (left == a.end() && right == b.end())
        return 0;
    if (left == a.end() || right == b.end())
        return left == a.end() ? -1 : 1;
    // UTF-8 bytes order like code points; UTF-16 code units differ in one case: a
    // character of U+E000 to U+FFFF (lead byte EE or EF) comes after one beyond
    // U+FFFF (F0 to F4), whose surrogates are D800 to DFFF.
    auto x = static_cast<unsigned char>(*left), y = static_cast<unsigned char>(*right);
    // Continuation bytes (80 to BF) match neither test, so a difference inside a character falls
    // through to the plain byte comparison.
    auto highPlane = [](unsigned char lead) { return lead == 0xEE || lead == 0xEF; };
    auto beyondPlane = [](unsigned char lead) { return lead >= 0xF0; };
    if ((highPlane(x) && beyondPlane(y)) || (beyondPlane(x) && highPlane(y)))
        return x < y ? 1 : -1;
    return x < y ? -1 : 1;
}

// Returns 0 for identical keys alone, which lets the sorts here end in one definite order. "-5",
// "7", "07", "10", "a" is an ascending run.
int QueryOrdering::CompareKeys(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0;
    auto x = IntegerKey(a), y = IntegerKey(b);
    if (x && y) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
        // Of equal numbers ("7", "07", "-0"), the shorter key first.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        // Same number and same length, as with "-0" and "00": the bytes decide, and "-0" comes
        // first.
        return a < b ? -1 : 1;
    }
    if (x || y)
        return x ? -1 : 1;
    return CompareTexts(a, b);
}

int QueryOrdering::CompareValues(const Json* a, const Json* b)
{
    int rankA = Rank(a), rankB = Rank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    if (rankA == 3)
        return CompareNumbers(*a, *b);
    if (rankA == 4) {
        return CompareTexts(a->get_ref<const std::string&>(), b->get_ref<const std::string&>());
    }
    // Within the other ranks there is nothing more to compare. Two objects tie whatever they
    // contain, and Apply then orders them by key.
    return 0;
}

// Reports the first broken rule, starting with one already recorded by the chain of calls.
std::string QueryOrdering::Validate(const QueryParams& params)
{
    if (!params.invalidReason.empty())
        return params.invalidReason;
    if (params.order == QueryOrder::None && (params.HasBounds() || params.limitToFirst || params.limitToLast))
        return "orderBy must be defined when other query parameters are defined";
    if (params.order == QueryOrder::ByChild) {
        std::string normalized;
        if (params.orderChild.empty())
            return "OrderByChild needs a child path.";
        if (auto error = DatabasePath::Normalize(params.orderChild, normalized); !error.empty())
            return "OrderByChild: " + error;
    }
    if (params.equalTo && (params.startAt || params.endAt))
        return "EqualTo cannot be combined with StartAt or EndAt.";
    if (params.limitToFirst && params.limitToLast)
        return "LimitToFirst cannot be combined with LimitToLast.";
    if ((params.limitToFirst && *params.limitToFirst < 1) || (params.limitToLast && *params.limitToLast < 1))
        return "A query limit must be 1 or more.";
    // Apply reads these bounds with get_ref as strings, which throws on any other type, so a
    // number must be refused here.
    if (params.order == QueryOrder::ByKey) {
        for (const auto* bound : { &params.startAt, &params.endAt, &params.equalTo })
            if (*bound && !std::holds_alternative<std::string>((*bound)->Value()))
                return "Query bounds of OrderByKey must be keys (text).";
    }
    return {};
}

Json QueryOrdering::BoundValue(const DatabaseValue& value)
{
    struct Visitor {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool v) const { return v; }
        Json operator()(std::int32_t v) const { return static_cast<std::int64_t>(v); }
        Json operator()(std::int64_t v) const { return v; }
        // JSON has no form for NaN or infinity, so both become null.
        Json operator()(float v) const { return std::isfinite(v) ? Json(FloatText::ToJsonNumber(v)) : Json(nullptr); }
        Json operator()(double v) const { return std::isfinite(v) ? Json(v) : Json(nullptr); }
        Json operator()(const std::string& v) const { return v; }
        Json operator()(DatabaseValue::ServerIncrement v) const { return Json { { ".sv", { { "increment", v.by } } } }; }
    };
    return std::visit(Visitor {}, value.Value());
}

// Follows the child path down and returns a pointer into the child, valid as long as the child is.
// For "a/b", a child {"a": 5} gives nullptr because 5 has nothing below it, and so ranks with
// null.
const Json* QueryOrdering::OrderValue(const Json& child, const QueryParams& params)
{
    if (params.order == QueryOrder::ByValue)
        return &child;
    if (params.order != QueryOrder::ByChild)
        return nullptr;
    const Json* node = &child;
    std::string normalized;
    // The error text is ignored because Validate has already refused a path that does not
    // normalise.
    DatabasePath::Normalize(params.orderChild, normalized);
    for (auto key : DatabasePath::Segments(normalized)) {
        if (!node->is_object())
            return nullptr;
        auto found = node->find(std::string(key));
        if (found == node->end())
            return nullptr;
        node = &*found;
    }
    return node;
}

Json QueryOrdering::SortedByKey(const Json& value)
{
    if (!value.is_object())
        return value;
    // Sorts views and pointers rather than the values, so each child is copied only when it is
    // appended. They stay valid because the source is not changed.
    std::vector<std::pair<std::string_view, const Json*>> children;
    children.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it)
        children.emplace_back(it.key(), &it.value());
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
    Json sorted = Json::object();
    for (const auto& [key, child] : children)
        AppendChild(sorted, std::string(key), SortedByKey(*child));
    return sorted;
}

void QueryOrdering::AppendChild(Json& object, std::string key, Json value)
{
    // Anything that is not an object, null included, is discarded and replaced by an empty one.
    if (!object.is_object())
        object = Json::object();
    // Appending directly keeps building a large window linear.
    JsonObjects::Of(object).emplace_back(std::move(key), std::move(value));
}

std::shared_ptr<const Json> QueryOrdering::Apply(const Json* node, const QueryParams& params)
{
    if (!node || node->is_null())
        return nullptr;
    if (params.order == QueryOrder::None)
        return std::make_shared<const Json>(SortedByKey(*node));
    // A scalar has no children to order, so any real query on it comes out empty.
    if (!node->is_object())
        return nullptr;

    std::vector<Entry> entries;
    entries.reserve(node->size());
    for (auto it = node->begin(); it != node->end(); ++it)
        entries.push_back({ it.key(), &it.value(), OrderValue(it.value(), params) });

    bool byKey = params.order == QueryOrder::ByKey;
    auto compare = [byKey](const Entry& a, const Entry& b) {
        if (!byKey)
            if (int result = CompareValues(a.order, b.order); result != 0)
                return result < 0;
        // Keys within an object differ, so this tie-break leaves no two entries equal; std::sort
        // does not keep the original order of equal ones.
        return KeyLess(a.key, b.key);
    };
    std::sort(entries.begin(), entries.end(), compare);

    auto boundCompare = [byKey](const Entry& entry, const Json& bound) {
        if (byKey)
            return CompareKeys(entry.key, bound.get_ref<const std::string&>());
        return CompareValues(entry.order, &bound);
    };
    std::optional<Json> startAt, endAt;
    // Equality is a range whose two ends are the same value.
    if (params.equalTo)
        startAt = endAt = BoundValue(*params.equalTo);
    if (params.startAt)
        startAt = BoundValue(*params.startAt);
    if (params.endAt)
        endAt = BoundValue(*params.endAt);

    std::vector<Entry> window;
    window.reserve(entries.size());
    for (const auto& entry : entries) {
        // Entries that compare equal to a bound stay. Ordered by value, bounds 3 and 5 keep 3 and
        // 5 out of 2, 3, 5, "x"; without the upper bound "x" stays too, since texts rank above
        // numbers.
        if (startAt && boundCompare(entry, *startAt) < 0)
            continue;
        if (endAt && boundCompare(entry, *endAt) > 0)
            continue;
        window.push_back(entry);
    }
    // The limit is cut after the bounds. Of five remaining entries, a limit of 2 keeps positions 0
    // and 1 from the front, or 3 and 4 from the back.
    std::size_t first = 0, last = window.size();
    if (params.limitToFirst)
        last = std::min(last, static_cast<std::size_t>(*params.limitToFirst));
    if (params.limitToLast && window.size() > static_cast<std::size_t>(*params.limitToLast))
        first = window.size() - static_cast<std::size_t>(*params.limitToLast);
    if (first >= last)
        return nullptr;
    auto result = std::make_shared<Json>(Json::object());
    // Only this outer level follows the query's order; everything below it is by key.
    for (std::size_t i = first; i < last; ++i)
        AppendChild(*result, std::string(window[i].key), SortedByKey(*window[i].value));
    return result;
}

}
