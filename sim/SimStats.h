#pragma once
// What a simulation has done so far, for the progress line and the tests.
#include <cstdint>
#include <string>

namespace ZELK::Sim {

struct SimStats {
    std::int64_t playersOnline { 0 };
    std::int64_t writesDone { 0 };
    std::int64_t writesFailed { 0 };
    std::int64_t readsDone { 0 };
    std::int64_t readsFailed { 0 };
    std::int64_t notificationsSeen { 0 };
    std::int64_t messagesSent { 0 };
    std::int64_t inFlight { 0 };
    std::string lastError;

    std::int64_t Errors() const { return writesFailed + readsFailed; }
};

}
