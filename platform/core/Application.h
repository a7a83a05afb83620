#pragma once
// Application-wide settings and device state that the frame loop honours: the
// target frame rate, quitting, the screen sleep time-out, the back key, and the
// requests for frames of what changes with time.
#include <cstdint>

namespace Platform {

enum class SleepTimeout : std::int32_t {
    NeverSleep = -1,
    SystemSetting = -2,
};

class Application {
public:
    static int TargetFrameRate() { return _targetFrameRate; }
    // Values below 1 mean "as fast as possible".
    static void SetTargetFrameRate(int framesPerSecond) { _targetFrameRate = framesPerSecond; }

    static void Quit() { _quitRequested = true; }
    static bool QuitRequested() { return _quitRequested; }

    static SleepTimeout ScreenSleepTimeout() { return _sleepTimeout; }
    static void SetScreenSleepTimeout(SleepTimeout timeout) { _sleepTimeout = timeout; }

    // True during the frame in which the back key (Escape, or a device's back
    // button) went down.
    static bool BackKeyDown() { return _backKeyDown; }
    // Called by input handling and test drivers; takes effect in the next frame.
    static void PressBackKey() { _backKeyPending = true; }

    // Something that changes with time alone (a running tween or animation) asks
    // for the next frame; a loop that sleeps while the picture is still keeps
    // running while it is asked every frame.
    static void RequestFrame() { _frameRequested = true; }
    // Whether a frame was asked for since the last call; the loop asks once a frame.
    static bool TakeFrameRequest()
    {
        bool requested = _frameRequested;
        _frameRequested = false;
        return requested;
    }

    // Called by the frame loop at the start of every frame.
    static void BeginFrame()
    {
        _backKeyDown = _backKeyPending;
        _backKeyPending = false;
    }
    static void Reset();

private:
    static inline int _targetFrameRate { 120 };
    static inline bool _quitRequested { false };
    static inline SleepTimeout _sleepTimeout { SleepTimeout::SystemSetting };
    static inline bool _backKeyPending { false };
    static inline bool _backKeyDown { false };
    static inline bool _frameRequested { false };
};

}
