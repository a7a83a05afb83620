/*
 * Sets each piece of static application state back to the value its declaration starts with.
 */
#include "platform/core/Application.h"

namespace Platform {

void Application::Reset()
{
    _targetFrameRate = 120;
    _quitRequested = false;
    _sleepTimeout = SleepTimeout::SystemSetting;
    _backKeyPending = false;
    _backKeyDown = false;
    _frameRequested = false;
}

}
