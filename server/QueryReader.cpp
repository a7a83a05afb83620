/*
 * Checks the query fields one at a time, filling the query as it goes, and stops at the first
 * problem with its text. orderBy is only remembered in the loop and read afterwards, because
 * fields come in any order and the rules about combinations need all of them. Literal, Count and
 * ReadOrder turn single values into typed ones; the last word on the combination belongs to
 * QueryOrdering::Validate. After a refusal the query may be half filled and is not for use.
 */
#include "server/QueryReader.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/json/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace Server {
namespace {
// A JSON literal as a bound: null, true, false, a number or a string.
std::optional<Platform::DatabaseValue> Literal(const std::string& text)
{
    if (text.size() > 4096)
        return std::nullopt;
    auto parsed = Platform::ParseOutsideJson(text);
    if (!parsed)
        return std::nullopt;
    const auto& value = parsed.value;
    if (value.is_null())
        return Platform::DatabaseValue::Null();
    if (value.is_boolean())
        return Platform::DatabaseValue(value.get<bool>());
    // is_number is true for integers too, so they are tested first: 5 stays a 64-bit integer, 5.0
    // becomes a double.
    if (value.is_number_integer())
        return Platform::DatabaseValue(value.get<std::int64_t>());
    if (value.is_number())
        return Platform::DatabaseValue(value.get<double>());
    if (value.is_string())
        return Platform::DatabaseValue(value.get<std::string>());
    return std::nullopt;
}

std::optional<int> Count(const std::string& text)
{
    int count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // from_chars stops at the first character that does not belong, so the end is checked as well:
    // "10x" reads 10 but leaves the x and is refused. Empty text and values beyond an int come
    // back as errors.
    if (error != std::errc() || end != text.data() + text.size() || count < 0)
        return std::nullopt;
    return count;
}

std::string ReadOrder(const std::string& text, Platform::QueryParams& params)
{
    auto parsed = Platform::ParseOutsideJson(text);
    const auto& order = parsed.value;
    if (!parsed || !order.is_string())
        return "orderBy must be a valid JSON encoded path";
    auto name = order.get<std::string>();
    if (name == "$key") {
        params.order = Platform::QueryOrder::ByKey;
    } else if (name == "$value") {
        params.order = Platform::QueryOrder::ByValue;
    } else {
        std::string child;
        // No other name starting with $ is accepted, and a path that Normalize objects to or
        // reduces to nothing names no child.
        if (name.starts_with('$') || !Platform::DatabasePath::Normalize(name, child).empty() || child.empty())
            return "orderBy must be a valid JSON encoded path";
        params.order = Platform::QueryOrder::ByChild;
        params.orderChild = child;
    }
    return {};
}
}

std::string QueryReader::Read(const RequestTarget& target, DatabaseQuery& query)
{
    bool anyQuery = false;
    const std::string* orderBy = nullptr;
    for (const auto& [name, value] : target.query) {
        if (name == "orderBy") {
            orderBy = &value;
        } else if (name == "equalTo" || name == "startAt" || name == "endAt") {
            auto literal = Literal(value);
            if (!literal)
                return "Constraint index field must be a JSON primitive";
            auto& bound = name == "equalTo" ? query.params.equalTo : name == "startAt" ? query.params.startAt : query.params.endAt;
            bound = std::move(*literal);
            anyQuery = true;
        } else if (name == "limitToFirst" || name == "limitToLast") {
            auto count = Count(value);
            if (!count)
                return name + " must be a positive integer";
            (name == "limitToFirst" ? query.params.limitToFirst : query.params.limitToLast) = *count;
            anyQuery = true;
        } else if (name == "shallow") {
            if (value != "true" && value != "false")
                return "shallow must be true or false";
            query.shallow = value == "true";
        } else if (name == "print") {
            if (value != "silent" && value != "pretty")
                return "print must be silent or pretty";
            // pretty is accepted and leaves silent false.
            query.silent = value == "silent";
        }
    }
    // startAt=5 alone stops here; shallow and print do not set anyQuery and so need no orderBy.
    if (anyQuery && !orderBy)
        return OrderByRequired;
    if (orderBy) {
        if (auto problem = ReadOrder(*orderBy, query.params); !problem.empty())
            return problem;
    }
    if (query.shallow && !query.params.IsDefault())
        return "shallow cannot be combined with other query parameters";
    return Platform::QueryOrdering::Validate(query.params);
}

}
