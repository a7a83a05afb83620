/*
 * Splits an address by cutting pieces off the text, checks it, and joins the parts again. Parse
 * stores the parts without decoding them, so escapes in path and query stay as written. The
 * encoding functions work byte by byte on their argument alone, and BuildQuery relies on
 * EncodeComponent to keep delimiters out of names and values.
 */
#include "platform/net/Url.h"

#include <charconv>

namespace Platform {
namespace {
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = Lower(c);
    return result;
}

int HexValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// An IPv6 host keeps its brackets: "[::1]:8080" gives host "[::1]" and port 8080. A colon with
// nothing after it is accepted and leaves the port at zero.
bool SplitHostPort(std::string_view hostPort, Url& url)
{
    std::string_view host = hostPort;
    std::string_view port;
    if (hostPort.starts_with('[')) {
        auto close = hostPort.find(']');
        if (close == std::string_view::npos)
            return false;
        host = hostPort.substr(0, close + 1);
        auto rest = hostPort.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
    } else if (auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        host = hostPort.substr(0, colon);
        port = hostPort.substr(colon + 1);
    }
    url.host = Lowered(host);
    if (!port.empty()) {
        int value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character that is no digit, so the end check is what
        // refuses "80x". "-1" parses but fails the range, as does "70000".
        if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535)
            return false;
        url.port = value;
    }
    return true;
}
}

std::optional<Url> Url::Parse(std::string_view text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters. Non-ASCII text passes.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return std::nullopt;

    auto colon = text.find(':');
    // An empty text has no colon, so front() is never called on it.
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text.front()))
        return std::nullopt;
    for (char c : text.substr(0, colon))
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;

    Url url;
    url.scheme = Lowered(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    // The fragment goes first because a "?" after "#" belongs to it: "x?b#c?d" has query "b" and
    // fragment "c?d".
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        url.hasAuthority = true;
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The last "@" ends the user info, so "a@b@host" gives user info "a@b" and host "host".
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.userInfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
        }
        if (!SplitHostPort(authority, url))
            return std::nullopt;
    }
    url.path = rest;

    if (url.IsWeb() && url.host.empty())
        return std::nullopt;
    return url;
}

// Each byte is encoded by itself, so "é" in UTF-8 becomes "%C3%A9". A "%" is encoded too, and
// encoding twice turns "%20" into "%2520".
std::string Url::EncodeComponent(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (IsUnreserved(c)) {
            result += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0x0f];
        }
    }
    return result;
}

std::string Url::Normalize(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // "%" is in this set, so it is copied without looking at what follows: "a b%20c" becomes
    // "a%20b%20c".
    static constexpr std::string_view allowed = ":/?#[]@!$&'()*+,;=%";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (IsUnreserved(c) || allowed.find(c) != std::string_view::npos) {
            result += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0x0f];
        }
    }
    return result;
}

std::optional<std::string> Url::DecodeComponent(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must exist before they are read: "%4" has size 2, and 0 + 2 >= 2 refuses it,
        // while "%41" passes.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = HexValue(text[i + 1]);
        int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%C3" gives 12 * 16 + 3 = 195. The result is raw bytes and may hold zero bytes or
        // invalid UTF-8.
        result += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return result;
}

std::string Url::BuildQuery(const std::vector<QueryField>& fields)
{
    std::string result;
    for (const auto& [name, value] : fields) {
        // Empty only before the first field, since each field adds at least "=". The result has no
        // leading "?", and no fields give an empty string.
        if (!result.empty())
            result += '&';
        result += EncodeComponent(name);
        result += '=';
        result += EncodeComponent(value);
    }
    return result;
}

int Url::EffectivePort() const
{
    if (port != 0)
        return port;
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return 0;
}

std::string Url::ToString() const
{
    std::string result = scheme + ":";
    if (hasAuthority) {
        result += "//";
        if (!userInfo.empty())
            result += userInfo + "@";
        result += host;
        if (port != 0)
            result += ":" + std::to_string(port);
    }
    result += path;
    if (!query.empty())
        result += "?" + query;
    if (!fragment.empty())
        result += "#" + fragment;
    return result;
}

}
