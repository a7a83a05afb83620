#pragma once
// How long a response may be kept and used without asking the server again, from
// the caching headers the server sent (a private cache's view: max-age, Age,
// Expires and Date; s-maxage is for shared caches and is ignored).
#include "platform/net/HttpHeaders.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace Platform {

class HttpCaching {
public:
    using Clock = std::chrono::system_clock;

    // None when the server said nothing about freshness. Zero when it asked not to
    // be cached ("no-store", "no-cache") or its expiry date is invalid or past.
    static std::optional<std::chrono::seconds> FreshnessLifetime(const HttpHeaders& headers, Clock::time_point now);

    // An HTTP date in any of the three forms HTTP accepts:
    // "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and
    // "Sun Nov  6 08:49:37 1994".
    static std::optional<Clock::time_point> ParseDate(std::string_view text);
};

}
