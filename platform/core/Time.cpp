/*
 * Keeps one static clock: a frame sets the step and adds it to the time, while idle time is added
 * without touching the step.
 */
#include "platform/core/Time.h"

#include <cmath>

namespace Platform {

void Time::BeginFrame(std::int64_t stepNanoseconds)
{
    _deltaNanoseconds = stepNanoseconds < 0 ? 0 : stepNanoseconds;
    _nowNanoseconds += _deltaNanoseconds;
    ++_frameCount;
}

void Time::PassIdle(std::int64_t nanoseconds)
{
    if (nanoseconds > 0)
        _nowNanoseconds += nanoseconds;
}

void Time::Reset()
{
    _nowNanoseconds = 0;
    _deltaNanoseconds = 0;
    _frameCount = 0;
}

std::int64_t Time::SecondsToNanoseconds(double seconds)
{
    // Written as a negation so that NaN also gives 0.
    if (!(seconds > 0))
        return 0;
    return static_cast<std::int64_t>(std::llround(seconds * 1e9));
}

}
