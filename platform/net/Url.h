#pragma once
// A web address split into its parts, and the encoding rules for building one.
//
// Parse accepts absolute addresses only ("scheme:" first) and rejects any with
// spaces or control characters, so that an address that passed it can be handed to
// other programs as one argument. The scheme and host are kept in lower case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

class Url {
public:
    using QueryField = std::pair<std::string, std::string>;

    std::string scheme;
    std::string userInfo;
    std::string host;
    // Zero when the address names no port.
    int port { 0 };
    std::string path;
    std::string query;
    std::string fragment;
    bool hasAuthority { false };

    static std::optional<Url> Parse(std::string_view text);

    // Percent-encodes everything but the unreserved characters (letters, digits,
    // "-", ".", "_", "~"), so the result is safe as one query value or path segment.
    static std::string EncodeComponent(std::string_view text);
    // Reverses EncodeComponent; "+" stays "+". None when a "%" is not followed by two
    // hexadecimal digits.
    static std::optional<std::string> DecodeComponent(std::string_view text);
    // The address with every byte a URL may not hold as it is (spaces, controls,
    // quotes, non-ASCII bytes and the like) percent-encoded; letters, digits, the
    // reserved delimiters and existing "%" escapes stay, so an address already
    // encoded comes back unchanged.
    static std::string Normalize(std::string_view text);
    // "name=value&name=value", each name and value encoded.
    static std::string BuildQuery(const std::vector<QueryField>& fields);

    bool IsWeb() const { return scheme == "http" || scheme == "https"; }
    // The port in use: the named one, or the scheme's default (80, 443; 0 if unknown).
    int EffectivePort() const;
    std::string ToString() const;
};

}
