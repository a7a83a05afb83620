/*
 * Checks the conversion of clock times to whole Unix seconds, first against a table of instants
 * around and far from the epoch, then by bracketing the current time.
 */
#include "backend/schema/DateTimeExtensions.h"

#include <gtest/gtest.h>

namespace ZELK {
namespace {

using namespace std::chrono;

TEST(DateTimeExtensionsTest, GivesWholeSecondsSinceTheEpochTruncatedTowardZero)
{
    struct Case {
        sys_time<milliseconds> time;
        std::int64_t seconds;
    };
    // The rows before the epoch tell truncation from flooring: 23:59:58.100 on the last day of
    // 1969 is -1.9 s, which gives -1, where rounding down would give -2.
    const Case cases[] = {
        { .time = sys_days { 1970y / January / 1 } + minutes(1) + milliseconds(900), .seconds = 60 },
        { .time = sys_days { 1970y / January / 1 }, .seconds = 0 },
        { .time = sys_days { 1970y / January / 1 } - milliseconds(500), .seconds = 0 }, // toward zero, not down
        { .time = sys_days { 1969y / December / 31 } + hours(23) + minutes(59) + seconds(58) + milliseconds(100), .seconds = -1 },
        { .time = sys_days { 2023y / November / 14 } + hours(22) + minutes(13) + seconds(20), .seconds = 1700000000 },
        { .time = sys_days { 2040y / January / 1 }, .seconds = 2208988800 }, // past 32-bit seconds
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(DateTimeExtensions::ToUnixTimeSeconds(row.time), row.seconds);
    }
    // 60.999999999 s still gives 60; nanoseconds do not fit the table's millisecond type, so this
    // stands apart.
    EXPECT_EQ(DateTimeExtensions::ToUnixTimeSeconds(sys_days { 1970y / January / 1 } + minutes(1) + nanoseconds(999'999'999)), 60);
}

TEST(DateTimeExtensionsTest, NowIsTheSystemClockInSeconds)
{
    auto before = DateTimeExtensions::ToUnixTimeSeconds(system_clock::now());
    auto now = DateTimeExtensions::NowUnixTimeSeconds();
    auto after = DateTimeExtensions::ToUnixTimeSeconds(system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}
}
