#pragma once
// Reads SDL's event queue and gives the event system what a person does: the
// mouse is one finger (EventSystem::MouseFingerId), touches are fingers of their
// own (for pinching the map), the wheel scrolls, typed text and editing keys go to
// the focused field (Shift with the caret keys selects; Ctrl, or the system key,
// with A, C, X and V selects all, copies, cuts and pastes through the system's
// clipboard), Tab and Shift+Tab move the focus, Enter submits, Escape (or a
// device's back button) is the back key, and closing the window quits. Window
// points are mapped to logical pixels of the canvas that fills the window.
#include "platform/render/LogicalViewport.h"
#include "platform/render/SdlClipboard.h"

#include <SDL_events.h>

#include <array>
#include <cstdint>

namespace Platform {

class EventSystem;
class Window;

class SdlInput {
public:
    // Touches are fingers 1, 2, …; the test driver's fingers (0 and 100) are never used.
    static constexpr int firstTouchFinger = 1;

    // Without a window (headless) only quitting is read. With one, text fields use
    // the system's clipboard while this lives.
    explicit SdlInput(Window* window);
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Reads every pending SDL event; returns how many came from the person or the
    // window system (the loop's own wake events are not counted).
    int Pump(EventSystem& events, const LogicalViewport& viewport);
    // Whether the window showed, was uncovered or changed size since the last call:
    // the picture must be drawn again even where nothing in the scene changed.
    bool TakeRedrawRequest();
    // Turns the system's text input (input method, on-screen keyboard) on while a
    // text field takes typing, placed over that field.
    void AfterFrame(EventSystem& events, const LogicalViewport& viewport);

    // One event; public so that tests can feed synthetic events.
    void Handle(const SDL_Event& event, EventSystem& events, const LogicalViewport& viewport);

private:
    Vec2 WindowPointToLogical(Vec2 point, const LogicalViewport& viewport) const;
    Vec2 TouchToLogical(float x, float y, const LogicalViewport& viewport) const;
    int FingerSlot(SDL_FingerID finger, bool allocate);

    Window* _window;
    SdlClipboard _clipboard;
    static constexpr std::size_t maxFingers = 10;
    std::array<SDL_FingerID, maxFingers> _fingers {};
    std::array<bool, maxFingers> _fingerUsed {};
    bool _mouseDown { false };
    bool _textInputOn { false };
    bool _redrawRequested { true };
    SDL_Rect _textInputRect {};
};

}
