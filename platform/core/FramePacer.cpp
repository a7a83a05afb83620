#include "platform/core/FramePacer.h"

#include "platform/core/Application.h"

#include <algorithm>
#include <thread>

namespace Platform {

FramePacer::FramePacer() : _previous(std::chrono::steady_clock::now()) { }

std::int64_t FramePacer::WaitForNextFrame()
{
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (_first) {
        _first = false;
        _previous = now;
        return 0;
    }
    int rate = Application::TargetFrameRate();
    if (rate > 0) {
        auto due = _previous + nanoseconds(1'000'000'000 / rate);
        if (now < due) {
            std::this_thread::sleep_until(due);
            now = steady_clock::now();
        }
    }
    auto elapsed = duration_cast<nanoseconds>(now - _previous).count();
    _previous = now;
    return std::min<std::int64_t>(elapsed, 250'000'000);
}

}
