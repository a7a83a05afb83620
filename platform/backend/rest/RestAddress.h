#pragma once
// The addresses of the REST protocol for one app's options: tree locations
// (`<databaseURL>/<path>.json`), the identity calls (`<authURL>/v1/accounts:<method>`)
// and the token refresh (`<tokenURL>/v1/token`). The identity and token bases
// default to the database address, so a local server needs one setting.
//
// Addresses carry secrets in their query (`auth=`, `key=`): anything that may end up
// in a message or the log goes through Redacted first.
#include "platform/backend/BackendOptions.h"
#include "platform/backend/QueryParams.h"
#include "platform/net/Url.h"

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class RestAddress {
public:
    explicit RestAddress(const BackendOptions& options);

    // `path` is normalised (slash-separated, the root empty); each key is encoded.
    std::string Location(std::string_view path, const std::vector<Url::QueryField>& query) const;
    std::string Accounts(std::string_view method) const;
    // The calls only quorvane-server serves, beside the accounts calls.
    std::string ServerAccounts(std::string_view method) const;
    std::string Token() const;
    const std::string& DatabaseBase() const { return _database; }

    // The query parameters of a query, in the order the protocol lists them.
    static std::vector<Url::QueryField> QueryFields(const QueryParams& params);
    // The text with the values of `auth=` and `key=` parameters taken out.
    static std::string Redacted(std::string_view text);

private:
    std::string WithKey(std::string address) const;

    std::string _database;
    std::string _auth;
    std::string _token;
    std::string _apiKey;
};

}
