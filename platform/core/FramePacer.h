#pragma once
// Paces the frame loop to the application's target frame rate and measures each
// frame's real length.
#include <chrono>
#include <cstdint>

namespace Platform {

class FramePacer {
public:
    FramePacer();
    // Sleeps until the next frame is due (at Application::TargetFrameRate) and
    // returns the real time since the previous frame began, in nanoseconds, capped
    // at a quarter of a second so a stall does not jump animations.
    std::int64_t WaitForNextFrame();

private:
    std::chrono::steady_clock::time_point _previous;
    bool _first { true };
};

}
