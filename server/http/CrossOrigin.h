#pragma once
// Which web pages may call the server from a browser. The server holds no cookies:
// tokens travel in each request, so any page that holds one may use it, and by
// default every origin is allowed (a field network has no other sites to protect).
// `--allow-origin` narrows that to a list; then only a listed origin is named back,
// and answers vary by origin. Never `Access-Control-Allow-Credentials`.
//
// A preflight (OPTIONS on any path) answers 204 with the methods of the REST tree and
// the identity calls, the headers the browser asked for, and how long the browser
// may keep the answer.
#include "server/http/ServerExchange.h"

#include <string>
#include <string_view>
#include <vector>

namespace Server {

class CrossOrigin {
public:
    // An empty list allows every origin.
    explicit CrossOrigin(std::vector<std::string> allowedOrigins = {});

    // The Access-Control-Allow-Origin for a request from `origin`, or empty when that
    // origin is not allowed.
    std::string AllowedOrigin(std::string_view origin) const;
    bool AllowsAny() const { return _allowed.empty(); }
    // The headers every answer to a request from `origin` carries.
    std::vector<ServerResponse::Header> HeadersFor(std::string_view origin) const;
    ServerResponse Preflight(const ServerRequest& request) const;
    // "scheme://host[:port]", as a browser sends it; empty when `text` is not one.
    static std::string CanonicalOrigin(std::string_view text);

private:
    std::vector<std::string> _allowed;
};

}
