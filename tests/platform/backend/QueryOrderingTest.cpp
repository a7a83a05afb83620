/*
 * Checks how the database sorts and filters the children of a node. Keys and values are first
 * compared in pairs, then whole queries run through Apply on one small object, whose resulting
 * keys are listed in order. The last test covers Validate, which answers with a text naming the
 * problem when a query is refused.
 */
#include "platform/backend/QueryOrdering.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using Platform::DatabaseValue;
using Platform::Json;
using Platform::QueryOrder;
using Platform::QueryOrdering;
using Platform::QueryParams;

namespace {
// Lists the keys in the order the object iterates them, so a comparison checks the order as well
// as the selection. A null window or one that is not an object gives an empty list.
std::vector<std::string> Keys(const std::shared_ptr<const Json>& window)
{
    std::vector<std::string> keys;
    if (window && window->is_object())
        for (auto it = window->begin(); it != window->end(); ++it)
            keys.push_back(it.key());
    return keys;
}
}

TEST(QueryOrdering, KeysThatAreIntegersComeFirstNumerically)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The results are compared exactly, so CompareKeys has to return -1, 0 or 1 and not just any
    // number of the right sign. In the emoji case the first code unit is 0xD83D, below 0xF8FF,
    // although its UTF-8 bytes would sort after those of U+F8FF.
    const Case cases[] = {
        { .a = "2", .b = "10", .expected = -1 }, // numerically, not as text
        { .a = "-5", .b = "3", .expected = -1 }, // negative integers too
        { .a = "10", .b = "a", .expected = -1 }, // integers before text
        { .a = "007", .b = "10", .expected = -1 }, // "007" reads as 7, as the SDKs read it
        { .a = "007", .b = "7", .expected = 1 }, // of equal numbers the shorter key first
        { .a = "-0", .b = "1", .expected = -1 }, // "-0" is 0
        { .a = "-0", .b = "0", .expected = 1 },
        { .a = "-00", .b = "000", .expected = -1 }, // equal numbers and lengths: by bytes
        { .a = "000", .b = "-00", .expected = 1 },
        { .a = "2147483648", .b = "1", .expected = 1 }, // past 32 bits it is text
        { .a = "a\U0001F600", .b = "a\uF8FF", .expected = -1 }, // by UTF-16 code units: a surrogate before U+F8FF
        { .a = "-Nabc", .b = "-Nabd", .expected = -1 }, // push keys byte-wise
        { .a = "B", .b = "a", .expected = -1 }, // upper case before lower case
        { .a = "same", .b = "same", .expected = 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(QueryOrdering::CompareKeys(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(QueryOrdering, ValuesOrderByKindThenValue)
{
    // Each value sorts strictly after the ones before it.
    const Json ordered[] = { nullptr, false, true, -3, 1.5, 2, "A", "a", "a\U0001F600", "a\uF8FF", "b", Json::object({ { "x", 1 } }) };
    // Only neighbours are compared. The numbers -3, 1.5 and 2 mix integers and fractions, which
    // therefore have to share one numeric order.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i)
        EXPECT_LT(QueryOrdering::CompareValues(&ordered[i], &ordered[i + 1]), 0) << ordered[i].dump() << " vs " << ordered[i + 1].dump();
    EXPECT_EQ(QueryOrdering::CompareValues(nullptr, &ordered[0]), 0) << "absent and null are the same rank";
}

TEST(QueryOrdering, AppliesOrderBoundsAndLimits)
{
    // The children are written out of key order, so a result in the right order cannot simply come
    // from the input.
    auto matches = Json::parse(R"({
        "m3": {"statusCode": 1, "name": "c"},
        "m1": {"statusCode": 0, "name": "a"},
        "m2": {"statusCode": 1, "name": "b"},
        "m4": {"name": "no status"}
    })");
    auto byStatus = [](QueryParams params) {
        params.order = QueryOrder::ByChild;
        params.orderChild = "statusCode";
        return params;
    };
    struct Case {
        const char* name;
        QueryParams params;
        std::vector<std::string> expected;
    };
    QueryParams equalOne = byStatus({});
    equalOne.equalTo = DatabaseValue(1);
    // Child order is m4, m1, m2, m3. The limit keeps the last two of these, and they stay in
    // ascending order.
    QueryParams lastTwo = byStatus({});
    lastTwo.limitToLast = 2;
    // The bound applies before the limit: endAt leaves m1, m2, m3 and the limit then keeps m2, m3.
    // The other way round, the limit would keep m3, m4 and the bound would leave m3 alone.
    QueryParams keyEnd;
    keyEnd.order = QueryOrder::ByKey;
    keyEnd.endAt = DatabaseValue("m3");
    keyEnd.limitToLast = 2;
    // Here too the bound comes first. Taking the first child before applying startAt would pick m1
    // and end with nothing.
    QueryParams keyStart;
    keyStart.order = QueryOrder::ByKey;
    keyStart.startAt = DatabaseValue("m2");
    keyStart.limitToFirst = 1;
    const Case cases[] = {
        { .name = "absent first, ties by key", .params = byStatus({}), .expected = { "m4", "m1", "m2", "m3" } },
        { .name = "equalTo 1", .params = equalOne, .expected = { "m2", "m3" } },
        { .name = "limitToLast in child order", .params = lastTwo, .expected = { "m2", "m3" } },
        { .name = "endAt key, inclusive", .params = keyEnd, .expected = { "m2", "m3" } },
        { .name = "startAt key with limitToFirst", .params = keyStart, .expected = { "m2" } },
        { .name = "no query: by key", .params = {}, .expected = { "m1", "m2", "m3", "m4" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Keys(QueryOrdering::Apply(&matches, c.params)), c.expected) << c.name;
}

TEST(QueryOrdering, RefusesQueriesThatBreakTheRules)
{
    QueryParams limitWithoutOrder;
    limitWithoutOrder.limitToLast = 3;
    EXPECT_EQ(QueryOrdering::Validate(limitWithoutOrder), "orderBy must be defined when other query parameters are defined");

    // A query ordered by key refuses the number 1 as its bound; the bounds by key used above are
    // texts.
    QueryParams numericKeyBound;
    numericKeyBound.order = QueryOrder::ByKey;
    numericKeyBound.equalTo = DatabaseValue(1);
    EXPECT_FALSE(QueryOrdering::Validate(numericKeyBound).empty());

    // A limit of zero is an error, not a request for an empty window.
    QueryParams zeroLimit;
    zeroLimit.order = QueryOrder::ByKey;
    zeroLimit.limitToFirst = 0;
    EXPECT_FALSE(QueryOrdering::Validate(zeroLimit).empty());
}
