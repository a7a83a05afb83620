/*
 * Builds the request addresses from three bases fixed at construction, and hides secrets in text
 * meant for people. Tree addresses get their query from the caller, often through QueryFields,
 * while the identity and token addresses take the API key through WithKey.
 */
#include "platform/backend/rest/RestAddress.h"

#include "platform/backend/DatabasePath.h"

namespace Platform {
namespace {
std::string WithoutTrailingSlashes(std::string address)
{
    while (address.ends_with('/'))
        address.pop_back();
    return address;
}
}

// The bases are initialised in their declared order, and each falls back on the one before: with
// just databaseURL set, all three are equal. Reordering the members would read a base before it
// exists.
RestAddress::RestAddress(const BackendOptions& options)
    : _database(WithoutTrailingSlashes(options.databaseURL))
    , _auth(options.authURL.empty() ? _database : WithoutTrailingSlashes(options.authURL))
    , _token(options.tokenURL.empty() ? _auth : WithoutTrailingSlashes(options.tokenURL))
    , _apiKey(options.apiKey)
{
}

std::string RestAddress::Location(std::string_view path, const std::vector<Url::QueryField>& query) const
{
    std::string address = _database;
    for (auto key : DatabasePath::Segments(path))
        address += "/" + Url::EncodeComponent(key);
    // The root has no keys, so it needs its own slash: "rooms/one" ends in "/rooms/one.json", the
    // root in "/.json".
    address += path.empty() ? "/.json" : ".json";
    if (!query.empty())
        address += "?" + Url::BuildQuery(query);
    return address;
}

std::string RestAddress::WithKey(std::string address) const
{
    // Starts the query with "?", so the address passed in must not have one yet.
    if (!_apiKey.empty())
        address += "?" + Url::BuildQuery({ { "key", _apiKey } });
    return address;
}

std::string RestAddress::Accounts(std::string_view method) const { return WithKey(_auth + "/v1/accounts:" + std::string(method)); }

std::string RestAddress::ServerAccounts(std::string_view method) const { return WithKey(_auth + "/quorvane/v1/accounts:" + std::string(method)); }

std::string RestAddress::Token() const { return WithKey(_token + "/v1/token"); }

std::vector<Url::QueryField> RestAddress::QueryFields(const QueryParams& params)
{
    std::vector<Url::QueryField> fields;
    switch (params.order) {
    case QueryOrder::None:
        // Without an order, bounds and limits are left out too, even when they are set.
        return fields;
    case QueryOrder::ByKey:
        fields.emplace_back("orderBy", "\"$key\"");
        break;
    case QueryOrder::ByValue:
        fields.emplace_back("orderBy", "\"$value\"");
        break;
    case QueryOrder::ByChild:
        // The child name is sent as JSON text, which is why the two fixed names above carry their
        // own quotes.
        fields.emplace_back("orderBy", DatabaseValue(params.orderChild).ToJsonText());
        break;
    }
    if (params.equalTo)
        fields.emplace_back("equalTo", params.equalTo->ToJsonText());
    if (params.startAt)
        fields.emplace_back("startAt", params.startAt->ToJsonText());
    if (params.endAt)
        fields.emplace_back("endAt", params.endAt->ToJsonText());
    if (params.limitToFirst)
        fields.emplace_back("limitToFirst", std::to_string(*params.limitToFirst));
    if (params.limitToLast)
        fields.emplace_back("limitToLast", std::to_string(*params.limitToLast));
    return fields;
}

std::string RestAddress::Redacted(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A name counts just after "?" or "&", so "monkey=1" is left alone. "x?auth=abc&key=def"
        // becomes "x?auth=...&key=...": the skip stops at "&", which is copied and lets the next
        // name match.
        bool parameterStart = i > 0 && (text[i - 1] == '?' || text[i - 1] == '&');
        std::string_view rest = text.substr(i);
        std::size_t nameLength = parameterStart && rest.starts_with("auth=") ? 5 : parameterStart && rest.starts_with("key=") ? 4
                                                                                                                              : 0;
        if (nameLength == 0) {
            result += text[i++];
            continue;
        }
        result.append(rest.substr(0, nameLength));
        result += "...";
        i += nameLength;
        while (i < text.size() && text[i] != '&' && text[i] != ' ' && text[i] != '"' && text[i] != '#')
            ++i;
    }
    return result;
}

}
