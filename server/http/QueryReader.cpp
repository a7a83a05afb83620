/*
 * Checks the decoded query fields of a request and fills a DatabaseQuery from them, or returns the
 * text of the first problem met. Read walks the fields once, and small helpers parse each kind of
 * value and report failure by an empty optional, false or a message. The ordering is read after
 * the walk, and the rules that span several fields are checked last. A query may be partly filled
 * when a problem is returned, so callers should use it only after an empty answer.
 */
#include "server/http/QueryReader.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/json/OutsideJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace Server {
namespace {
// A JSON literal as a bound: null, true, false, a number or a string.
std::optional<Platform::DatabaseValue> Literal(const std::string& text)
{
    // Longer text is turned away before it is parsed, which bounds the work one constraint can
    // cause.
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
    // Integers are tested before numbers in general, because is_number is true for both and would
    // turn an integer into a double.
    if (value.is_number_integer())
        return Platform::DatabaseValue(value.get<std::int64_t>());
    if (value.is_number())
        return Platform::DatabaseValue(value.get<double>());
    if (value.is_string())
        return Platform::DatabaseValue(value.get<std::string>());
    // Arrays and objects end up here, since a bound has to be a primitive.
    return std::nullopt;
}

std::optional<int> Count(const std::string& text)
{
    int count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The whole text has to be the number: "12" gives 12, while "12a" stops early at the "a", and
    // empty or overflowing text sets an error.
    if (error != std::errc() || end != text.data() + text.size() || count < 0)
        return std::nullopt;
    return count;
}

// "15min", "20s", "300ms": at most 15 minutes, more than nothing.
bool IsTimeout(const std::string& text)
{
    std::int64_t amount = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
    std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    if (error != std::errc() || amount <= 0)
        return false;
    // The limit is 15 minutes expressed in the unit given, so "900s" passes and "901s" does not.
    // An unknown or absent unit gets a limit of 0, which no positive amount can meet.
    std::int64_t limit = unit == "ms" ? 900000 : unit == "s" ? 900
        : unit == "min"                                      ? 15
                                                             : 0;
    return amount <= limit;
}

std::optional<std::size_t> WriteSizeLimit(const std::string& name)
{
    constexpr std::size_t kilobyte = 1024;
    if (name == "tiny")
        return 64 * kilobyte;
    if (name == "small")
        return kilobyte * kilobyte;
    if (name == "medium")
        return 4 * kilobyte * kilobyte;
    if (name == "large" || name == "unlimited")
        return 16 * kilobyte * kilobyte;
    return std::nullopt;
}

// A JavaScript name (dotted names allowed), so the answer can only call a function.
bool IsCallbackName(const std::string& name)
{
    if (name.empty() || name.size() > 128 || std::isdigit(static_cast<unsigned char>(name.front())))
        return false;
    // The cast matters because std::isalnum is undefined for negative values, which a plain char
    // holding a non-ASCII byte can have.
    return std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.'; });
}

// The file name of a download, with anything that could break its header left out.
std::string FileName(const std::string& name)
{
    // The name is cut to 200 bytes before it is filtered, so the result is never longer. For
    // example, "my file.json" becomes "myfile.json", and a name with nothing left becomes
    // "download.json".
    std::string safe;
    for (char c : name.substr(0, 200))
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')
            safe += c;
    return safe.empty() ? "download.json" : safe;
}

// The value is itself JSON, so the quotes belong to it: "$key" with its quotes is accepted, while
// a bare $key does not parse. An empty return means params now holds the order.
std::string ReadOrder(const std::string& text, Platform::QueryParams& params)
{
    auto parsed = Platform::ParseOutsideJson(text);
    const auto& order = parsed.value;
    if (!parsed || !order.is_string())
        return "orderBy must be a valid JSON encoded path";
    auto name = order.get<std::string>();
    if (name == "$priority")
        return Platform::DatabasePath::PrioritiesUnsupported;
    if (name == "$key") {
        params.order = Platform::QueryOrder::ByKey;
    } else if (name == "$value") {
        params.order = Platform::QueryOrder::ByValue;
    } else {
        std::string child;
        // Names starting with "$" other than those handled above are refused, as is a path that
        // does not normalize or comes out empty.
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
    // Only a pointer is kept during the walk, so orderBy may stand anywhere among the fields. It
    // points into target, which is not changed here. If a field is repeated, the last one counts.
    const std::string* orderBy = nullptr;
    for (const auto& [name, value] : target.query) {
        if (name == "orderBy") {
            orderBy = &value;
        } else if (name == "equalTo" || name == "startAt" || name == "endAt") {
            auto literal = Literal(value);
            if (!literal)
                return "Constraint index field must be a JSON primitive";
            // The reference picks which of the three bounds the assignment below fills.
            auto& bound = name == "equalTo" ? query.params.equalTo : name == "startAt" ? query.params.startAt
                                                                                       : query.params.endAt;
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
            // Both flags are set each time, so after print=silent a later print=pretty leaves only
            // pretty on.
            query.silent = value == "silent";
            query.pretty = value == "pretty";
        } else if (name == "format") {
            if (value != "export")
                return "format must be export";
            query.exportFormat = true;
        } else if (name == "download") {
            query.download = FileName(value);
        } else if (name == "callback") {
            if (!IsCallbackName(value))
                return "callback must be the name of a JavaScript function";
            query.callback = value;
        } else if (name == "timeout") {
            if (!IsTimeout(value))
                return "timeout must be a positive number of ms, s or min, at most 15 minutes";
        } else if (name == "writeSizeLimit") {
            auto limit = WriteSizeLimit(value);
            if (!limit)
                return "writeSizeLimit must be tiny, small, medium, large or unlimited";
            query.writeSizeLimit = *limit;
        } else if (name == "x-http-method-override") {
            query.methodOverride = value;
        }
    }
    // Only bounds and limits set anyQuery; fields such as print, shallow or download need no
    // orderBy.
    if (anyQuery && !orderBy)
        return OrderByRequired;
    if (orderBy) {
        if (auto problem = ReadOrder(*orderBy, query.params); !problem.empty())
            return problem;
    }
    // Only what is held in params conflicts with shallow, so print or callback may still go with
    // it, and shallow=false never conflicts.
    if (query.shallow && !query.params.IsDefault())
        return "shallow cannot be combined with other query parameters";
    return Platform::QueryOrdering::Validate(query.params);
}

}
