/*
 * Spaces frames by sleeping until one frame length after the previous start, and keeps that start
 * as the reference for the next measured step.
 */
#include "platform/core/FramePacer.h"

#include "platform/core/Application.h"

#include <algorithm>
#include <thread>

namespace Platform {

FramePacer::FramePacer()
    : _previous(std::chrono::steady_clock::now()) { }

std::int64_t FramePacer::WaitForNextFrame()
{
    using namespace std::chrono;
    auto now = steady_clock::now();
    // There is no earlier frame to measure from, so the first step is zero.
    if (_first) {
        _first = false;
        _previous = now;
        return 0;
    }
    if (Application::TargetFrameRate() > 0) {
        auto due = _previous + FrameLength();
        if (now < due) {
            std::this_thread::sleep_until(due);
            now = steady_clock::now();
        }
    }
    auto elapsed = duration_cast<nanoseconds>(now - _previous).count();
    _previous = now;
    return std::min<std::int64_t>(elapsed, 250'000'000);
}

std::chrono::nanoseconds FramePacer::FrameLength() const
{
    int rate = Application::TargetFrameRate();
    // "As fast as possible" still steps a sleeping loop's first frame by a usual length.
    return std::chrono::nanoseconds(1'000'000'000 / (rate > 0 ? rate : 120));
}

std::int64_t FramePacer::ResumeAfterIdle()
{
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (_first)
        return 0;
    // At 100 frames a second, waking 500 ms after the last frame returns 490 ms and sets _previous
    // 10 ms back, so the next WaitForNextFrame measures about one frame.
    auto slept = duration_cast<nanoseconds>(now - _previous - FrameLength()).count();
    _previous = now - FrameLength();
    return std::max<std::int64_t>(slept, 0);
}

}
