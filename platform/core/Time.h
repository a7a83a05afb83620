#pragma once
// The frame clock. The frame loop advances it once per frame; everything on the
// main thread reads it. Time is kept in integer nanoseconds so that adding a fixed
// step never drifts (1/60 s added 30 times is exactly 0.5 s).
#include <cstdint>

namespace Platform {

class Time {
public:
    // Seconds the previous frame took (the step the current frame advances by).
    static float DeltaTime() { return static_cast<float>(_deltaNanoseconds) * 1e-9f; }
    // Seconds since the clock started.
    static double Now() { return static_cast<double>(_nowNanoseconds) * 1e-9; }
    static std::int64_t NowNanoseconds() { return _nowNanoseconds; }
    // Frames begun since the clock started; the first frame is 1.
    static std::int64_t FrameCount() { return _frameCount; }

    // Called by the frame loop (and test drivers) at the start of every frame.
    static void BeginFrame(std::int64_t stepNanoseconds);
    // Time that passed while the frame loop slept with nothing moving: the clock
    // moves on (timed waits come due), but no frame steps by it, so an animation
    // started by the touch that ended the sleep does not jump.
    static void PassIdle(std::int64_t nanoseconds);
    static void Reset();

    static std::int64_t SecondsToNanoseconds(double seconds);

private:
    static inline std::int64_t _nowNanoseconds { 0 };
    static inline std::int64_t _deltaNanoseconds { 0 };
    static inline std::int64_t _frameCount { 0 };
};

}
