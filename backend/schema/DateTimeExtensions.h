#pragma once
#include <chrono>
#include <cstdint>

namespace ZELK {

// Times the console writes into the tree are whole Unix seconds.
class DateTimeExtensions {
public:
    // Whole seconds from 1970-01-01 00:00:00 UTC to time, truncated toward zero
    // (00:01:00.9 gives 60, and half a second before the epoch gives 0).
    template <class Duration>
    static std::int64_t ToUnixTimeSeconds(std::chrono::sys_time<Duration> time)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    }

    // ToUnixTimeSeconds of the current UTC time.
    static std::int64_t NowUnixTimeSeconds();
};

}
