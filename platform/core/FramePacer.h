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
    // After the loop slept with nothing moving: returns how long it slept beyond
    // one frame (for Time::PassIdle), and makes the next frame step by one frame.
    std::int64_t ResumeAfterIdle();

private:
    std::chrono::nanoseconds FrameLength() const;

    std::chrono::steady_clock::time_point _previous;
    bool _first { true };
};

}
