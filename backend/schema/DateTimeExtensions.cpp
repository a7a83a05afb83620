/*
 * Reads the system clock and reduces it to whole seconds.
 */
#include "backend/schema/DateTimeExtensions.h"

namespace ZELK {

std::int64_t DateTimeExtensions::NowUnixTimeSeconds() { return ToUnixTimeSeconds(std::chrono::system_clock::now()); }

}
