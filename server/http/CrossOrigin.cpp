/*
 * Works out the cross-origin headers of an answer from the Origin the browser sent. The
 * constructor and AllowedOrigin both put origins through CanonicalOrigin, so the list and the
 * request are compared in one spelling, and HeadersFor and Preflight both rest on AllowedOrigin.
 * Preflight leaves out Access-Control-Allow-Origin itself, because the connection adds HeadersFor
 * to each answer it writes.
 */
#include "server/http/CrossOrigin.h"

#include <algorithm>
#include <cctype>

namespace Server {
namespace {
constexpr const char* allowedMethods = "GET, PUT, POST, PATCH, DELETE, OPTIONS";
// Browsers keep a preflight at most two hours; ten minutes is enough for a session.
constexpr const char* maxAgeSeconds = "600";
constexpr std::size_t maxRequestedHeadersBytes = 1024;

bool IsHeaderListCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ',' || c == ' '; }
}

CrossOrigin::CrossOrigin(std::vector<std::string> allowedOrigins)
{
    for (const auto& origin : allowedOrigins)
        if (auto canonical = CanonicalOrigin(origin); !canonical.empty() && std::find(_allowed.begin(), _allowed.end(), canonical) == _allowed.end())
            _allowed.push_back(std::move(canonical));
}

std::string CrossOrigin::CanonicalOrigin(std::string_view text)
{
    auto scheme = text.find("://");
    if (scheme == std::string_view::npos || scheme == 0 || text.size() > 512)
        return {};
    std::string origin;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']' || (c == '/' && i <= scheme + 2);
        if (!allowed)
            return {};
        origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return origin.size() > scheme + 3 ? origin : std::string();
}

std::string CrossOrigin::AllowedOrigin(std::string_view origin) const
{
    if (AllowsAny())
        return "*";
    auto canonical = CanonicalOrigin(origin);
    if (canonical.empty() || std::find(_allowed.begin(), _allowed.end(), canonical) == _allowed.end())
        return {};
    // The origin goes back as it was sent, not in canonical form, since the browser compares the
    // header with its own spelling.
    return std::string(origin);
}

std::vector<ServerResponse::Header> CrossOrigin::HeadersFor(std::string_view origin) const
{
    std::vector<ServerResponse::Header> headers;
    if (auto allowed = AllowedOrigin(origin); !allowed.empty()) {
        headers.push_back({ "Access-Control-Allow-Origin", std::move(allowed) });
        headers.push_back({ "Access-Control-Expose-Headers", "ETag" });
    }
    // Sent to refused origins too, so that a cache does not hand one origin's answer to another.
    if (!AllowsAny())
        headers.push_back({ "Vary", "Origin" });
    return headers;
}

ServerResponse CrossOrigin::Preflight(const ServerRequest& request) const
{
    ServerResponse response { 204, {}, {} };
    // A refused preflight still answers 204, but names no methods or headers.
    if (AllowedOrigin(request.Header("origin")).empty())
        return response;
    response.headers.push_back({ "Access-Control-Allow-Methods", allowedMethods });
    auto requested = request.Header("access-control-request-headers");
    if (!requested.empty() && requested.size() <= maxRequestedHeadersBytes && std::all_of(requested.begin(), requested.end(), IsHeaderListCharacter))
        response.headers.push_back({ "Access-Control-Allow-Headers", std::string(requested) });
    response.headers.push_back({ "Access-Control-Max-Age", maxAgeSeconds });
    return response;
}

}
