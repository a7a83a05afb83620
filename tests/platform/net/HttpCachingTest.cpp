/*
 * Pins down how HTTP dates are read and how long a response may be served from cache. Both tests
 * are tables of literal inputs, with no network and no real clock. The fixed instant of noon on 1
 * March 2024 is passed in as the current time, so every lifetime can be worked out by hand.
 */
#include "platform/net/HttpCaching.h"

#include <gtest/gtest.h>

using Platform::HttpCaching;
using Platform::HttpHeaders;
using namespace std::chrono;

namespace {
// 2024-03-01 12:00:00 UTC.
const HttpCaching::Clock::time_point now = sys_days(year(2024) / 3 / 1) + hours(12);
}

TEST(HttpCachingTest, ParseDateReadsTheThreeHttpForms)
{
    // All three spellings must give this one instant, so the two-digit year 94 has to resolve to
    // 1994 and the asctime form's padded single-digit day has to be accepted.
    const auto expected = sys_days(year(1994) / 11 / 6) + hours(8) + minutes(49) + seconds(37);
    EXPECT_EQ(HttpCaching::ParseDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
    EXPECT_EQ(HttpCaching::ParseDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
    EXPECT_EQ(HttpCaching::ParseDate("Sun Nov  6 08:49:37 1994"), expected);
    EXPECT_EQ(HttpCaching::ParseDate("Thu, 29 Feb 2024 23:59:59 GMT"), sys_days(year(2024) / 2 / 29) + hours(23) + minutes(59) + seconds(59));

    // Nearly right dates must give no value rather than a guess: a zone other than GMT, a day
    // February lacks, a misspelt month, hour 24, missing seconds.
    for (const char* invalid : { "", "0", "-1", "Sun, 06 Nov 1994 08:49:37 CET", "Thu, 30 Feb 2023 00:00:00 GMT",
             "Sun, 06 Now 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 08:49 GMT" })
        EXPECT_FALSE(HttpCaching::ParseDate(invalid).has_value()) << invalid;
}

TEST(HttpCachingTest, FreshnessLifetimeFollowsTheServersHeaders)
{
    struct Case {
        const char* comment;
        HttpHeaders headers;
        std::optional<seconds> lifetime;
    };
    // An empty lifetime means the server said nothing, while zero means it is already stale. Age
    // is subtracted and floored: 100 - 30 gives 70, but 100 - 300 gives 0. Expires at 13:00 gives
    // 3600 seconds from noon, or 1800 when Date says 12:30.
    const Case cases[] = {
        { "nothing said", {}, std::nullopt },
        { "max-age", { { "Cache-Control", "public, max-age=604800" } }, seconds(604800) },
        { "max-age wins over Expires", { { "Cache-Control", "max-age=60" }, { "Expires", "Fri, 01 Mar 2024 13:00:00 GMT" } }, seconds(60) },
        { "quoted max-age, any case", { { "cache-control", "MAX-AGE=\"120\"" } }, seconds(120) },
        { "Age is taken off", { { "Cache-Control", "max-age=100" }, { "Age", "30" } }, seconds(70) },
        { "older than max-age", { { "Cache-Control", "max-age=100" }, { "Age", "300" } }, seconds(0) },
        { "unreadable max-age", { { "Cache-Control", "max-age=soon" } }, seconds(0) },
        { "no-store", { { "Cache-Control", "no-store" }, { "Expires", "Fri, 01 Mar 2024 13:00:00 GMT" } }, seconds(0) },
        { "no-cache in a second field", { { "Cache-Control", "max-age=100" }, { "Cache-Control", "no-cache" } }, seconds(0) },
        { "Expires against now", { { "Expires", "Fri, 01 Mar 2024 13:00:00 GMT" } }, seconds(3600) },
        { "Expires against the server's Date", { { "Date", "Fri, 01 Mar 2024 12:30:00 GMT" }, { "Expires", "Fri, 01 Mar 2024 13:00:00 GMT" } }, seconds(1800) },
        { "Expires in the past", { { "Expires", "Thu, 29 Feb 2024 12:00:00 GMT" } }, seconds(0) },
        { "invalid Expires means expired", { { "Expires", "0" } }, seconds(0) },
        { "s-maxage is for shared caches", { { "Cache-Control", "s-maxage=500" } }, std::nullopt },
    };
    for (const auto& row : cases)
        EXPECT_EQ(HttpCaching::FreshnessLifetime(row.headers, now), row.lifetime) << row.comment;
}
