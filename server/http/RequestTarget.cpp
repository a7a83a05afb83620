/*
 * Splits a request target, or a form body rewritten as one, into decoded parts. The splitting
 * comes before the decoding, so an encoded "&", "=" or "?" stays part of the data.
 */
#include "server/http/RequestTarget.h"

#include "platform/net/Url.h"

namespace Server {

std::optional<RequestTarget> RequestTarget::Parse(std::string_view target)
{
    RequestTarget result;
    auto question = target.find('?');
    auto path = Platform::Url::DecodeComponent(target.substr(0, question));
    if (!path)
        return std::nullopt;
    result.path = std::move(*path);
    if (question == std::string_view::npos)
        return result;
    auto query = target.substr(question + 1);
    while (!query.empty()) {
        auto amp = query.find('&');
        auto field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty fields, as between the two signs in "a=1&&b=2", are skipped.
        if (field.empty())
            continue;
        // Only the first "=" divides, so "a=b=c" gives "a" the value "b=c"; a field without one
        // gets an empty value.
        auto equals = field.find('=');
        auto name = Platform::Url::DecodeComponent(field.substr(0, equals));
        auto value = Platform::Url::DecodeComponent(equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        result.query.emplace_back(std::move(*name), std::move(*value));
    }
    return result;
}

std::optional<RequestTarget> RequestTarget::ParseForm(std::string_view body)
{
    // A plus is a space before anything is decoded, so an encoded plus stays one.
    std::string spaced;
    spaced.reserve(body.size() + 1);
    // The leading "?" makes Parse see an empty path and take the whole body as fields. For
    // example, "b=x+y%2B" becomes "?b=x%20y%2B", whose value decodes to "x y+".
    spaced += '?';
    for (char c : body)
        spaced += c == '+' ? std::string_view("%20") : std::string_view(&c, 1);
    return Parse(spaced);
}

// The first match wins when a name is repeated. The pointer leads into query, so it holds only
// while that vector is unchanged.
const std::string* RequestTarget::Field(std::string_view name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return &value;
    return nullptr;
}

}
