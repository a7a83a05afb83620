/*
 * Drains SDL's event queue and turns each event into calls on the EventSystem or the Application,
 * with positions converted to logical pixels. Pump feeds Handle one event at a time; Handle keeps
 * the state that spans events: whether the mouse button is down, which slot each touching finger
 * holds and whether a redraw is due. TakeRedrawRequest hands that last flag over and clears it.
 * AfterFrame works the other way, telling SDL whether a field wants typing and where it is, so it
 * belongs after the events of a frame have been handled.
 */
#include "platform/render/SdlInput.h"

#include "platform/core/Application.h"
#include "platform/render/Window.h"
#include "platform/ui/EventSystem.h"

#include <SDL.h>

#include <cmath>

namespace Platform {
namespace {
// Maps a key code to an editing key. Both Enter keys give the same result, and key is left
// untouched when this returns false.
bool IsEditingKey(SDL_Keycode code, Key& key)
{
    switch (code) {
    case SDLK_TAB:
        key = Key::Tab;
        return true;
    case SDLK_BACKSPACE:
        key = Key::Backspace;
        return true;
    case SDLK_DELETE:
        key = Key::Delete;
        return true;
    case SDLK_LEFT:
        key = Key::Left;
        return true;
    case SDLK_RIGHT:
        key = Key::Right;
        return true;
    case SDLK_HOME:
        key = Key::Home;
        return true;
    case SDLK_END:
        key = Key::End;
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        key = Key::Enter;
        return true;
    default:
        return false;
    }
}

// Ctrl (or the system key) with A, C, X or V.
bool IsClipboardShortcut(const SDL_Keysym& keysym, Key& key)
{
    // Either the left or the right key of each kind is enough. Without one of them the letter is
    // ordinary typing, which arrives as SDL_TEXTINPUT instead.
    if (!(keysym.mod & (KMOD_CTRL | KMOD_GUI)))
        return false;
    switch (keysym.sym) {
    case SDLK_a:
        key = Key::SelectAll;
        return true;
    case SDLK_c:
        key = Key::Copy;
        return true;
    case SDLK_x:
        key = Key::Cut;
        return true;
    case SDLK_v:
        key = Key::Paste;
        return true;
    default:
        return false;
    }
}
}

SdlInput::SdlInput(Window* window)
    : _window(window)
{
    // Some platforms start with text input on; it follows the focused field instead.
    if (_window) {
        SDL_StopTextInput();
        Clipboard::SetCurrent(&_clipboard);
    }
}

// Clears the current clipboard only if it is still this object's own, because _clipboard is about
// to be destroyed. One installed later by someone else stays in place.
SdlInput::~SdlInput()
{
    if (&Clipboard::Current() == &_clipboard)
        Clipboard::SetCurrent(nullptr);
}

int SdlInput::Pump(EventSystem& events, const LogicalViewport& viewport)
{
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        Handle(event, events, viewport);
        // Types from SDL_USEREVENT upwards are registered by the program itself. They are still
        // passed to Handle, which ignores them. Events that Handle does nothing with are counted
        // if they are below that value.
        if (event.type < SDL_USEREVENT)
            ++count;
    }
    return count;
}

// Reads and clears the flag, so one request gives true once however many window events set it. The
// flag starts as true, which makes the first call ask for a drawing.
bool SdlInput::TakeRedrawRequest()
{
    bool requested = _redrawRequested;
    _redrawRequested = false;
    return requested;
}

Vec2 SdlInput::WindowPointToLogical(Vec2 point, const LogicalViewport& viewport) const
{
    // On high-density screens a window point is several output pixels.
    Vec2 windowSize = _window ? _window->WindowSize() : viewport.OutputSize();
    Vec2 output = viewport.OutputSize();
    // With a window 800 points wide and 1600 output pixels the factor is 2, so point 100 becomes
    // output pixel 200 before ToLogical. A window size of 0 uses factor 1 to avoid dividing by
    // zero.
    float scaleX = windowSize.x > 0 ? output.x / windowSize.x : 1;
    float scaleY = windowSize.y > 0 ? output.y / windowSize.y : 1;
    return viewport.ToLogical({ point.x * scaleX, point.y * scaleY });
}

// SDL gives touch positions as fractions of the window, so they are first scaled to window points:
// 0.5 in a window 800 points wide is point 400.
Vec2 SdlInput::TouchToLogical(float x, float y, const LogicalViewport& viewport) const
{
    Vec2 windowSize = _window ? _window->WindowSize() : viewport.OutputSize();
    return WindowPointToLogical({ x * windowSize.x, y * windowSize.y }, viewport);
}

// Maps SDL's arbitrary finger ids to small slots that stay the same while a finger is down. Gives
// -1 for an unknown finger when allocate is false, or when all maxFingers slots are taken.
int SdlInput::FingerSlot(SDL_FingerID finger, bool allocate)
{
    // Known fingers are searched first, so a repeated press of the same finger keeps its slot
    // instead of taking a second one. The used flag must be tested too, since a freed slot still
    // holds its old id.
    for (std::size_t i = 0; i < maxFingers; ++i)
        if (_fingerUsed[i] && _fingers[i] == finger)
            return static_cast<int>(i);
    if (!allocate)
        return -1;
    for (std::size_t i = 0; i < maxFingers; ++i)
        if (!_fingerUsed[i]) {
            _fingerUsed[i] = true;
            _fingers[i] = finger;
            return static_cast<int>(i);
        }
    return -1;
}

void SdlInput::Handle(const SDL_Event& event, EventSystem& events, const LogicalViewport& viewport)
{
    switch (event.type) {
    case SDL_QUIT:
        Application::Quit();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            Application::Quit();
        else if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN
            || event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            _redrawRequested = true;
        else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && _mouseDown) {
            // The button may come up in another window; the press must not stick.
            _mouseDown = false;
            events.PointerCancel(EventSystem::MouseFingerId);
        }
        break;
    case SDL_KEYDOWN: {
        SDL_Keycode code = event.key.keysym.sym;
        // Has no value until one of the lookups below returns true, so it may be read only after
        // such a success.
        Key key;
        if (code == SDLK_ESCAPE || code == SDLK_AC_BACK) {
            // Holding the key down sends repeats, which would otherwise go back several times for
            // one press.
            if (!event.key.repeat)
                Application::PressBackKey();
        } else if (IsClipboardShortcut(event.key.keysym, key)) {
            events.KeyDown(key);
        } else if (IsEditingKey(code, key) && !(key == Key::Enter && event.key.repeat)) {
            // A held Enter submits once.
            events.KeyDown(key, event.key.keysym.mod & KMOD_SHIFT ? KeyModifier::Shift : KeyModifier::None);
        }
        break;
    }
    case SDL_TEXTINPUT:
        events.TextInput(event.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL also makes mouse events out of touches, marked with SDL_TOUCH_MOUSEID. They are
        // skipped here and in the other mouse cases because the finger events already report the
        // same touch.
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT) {
            _mouseDown = true;
            events.PointerDown(EventSystem::MouseFingerId, WindowPointToLogical({ float(event.button.x), float(event.button.y) }, viewport));
        }
        break;
    case SDL_MOUSEMOTION:
        // Sent whether or not the button is down, so the event system also learns of plain pointer
        // movement.
        if (event.motion.which != SDL_TOUCH_MOUSEID)
            events.PointerMove(EventSystem::MouseFingerId, WindowPointToLogical({ float(event.motion.x), float(event.motion.y) }, viewport));
        break;
    case SDL_MOUSEBUTTONUP:
        // Needs a press that was passed on and not cancelled, so a release without one is dropped.
        if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT && _mouseDown) {
            _mouseDown = false;
            events.PointerUp(EventSystem::MouseFingerId, WindowPointToLogical({ float(event.button.x), float(event.button.y) }, viewport));
        }
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.which != SDL_TOUCH_MOUSEID) {
            // A flipped wheel reports both axes with the opposite sign; multiplying by -1 turns
            // them back, so content scrolls the same way under either setting.
            float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // The wheel's own pointer position: a motion queued in the same frame has
            // not reached the event system yet.
            Vec2 at = WindowPointToLogical({ float(event.wheel.mouseX), float(event.wheel.mouseY) }, viewport);
            events.Wheel(at, { event.wheel.preciseX * sign, event.wheel.preciseY * sign });
        }
        break;
    case SDL_FINGERDOWN:
        // The reverse of the mouse case: touches that SDL made out of mouse events are skipped. A
        // finger that finds no free slot is ignored, and its later motion and release are ignored
        // too, since those look it up without allocating.
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            if (int slot = FingerSlot(event.tfinger.fingerId, true); slot >= 0)
                events.PointerDown(firstTouchFinger + slot, TouchToLogical(event.tfinger.x, event.tfinger.y, viewport));
        break;
    case SDL_FINGERMOTION:
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            if (int slot = FingerSlot(event.tfinger.fingerId, false); slot >= 0)
                events.PointerMove(firstTouchFinger + slot, TouchToLogical(event.tfinger.x, event.tfinger.y, viewport));
        break;
    case SDL_FINGERUP:
        if (event.tfinger.touchId != SDL_MOUSE_TOUCHID)
            if (int slot = FingerSlot(event.tfinger.fingerId, false); slot >= 0) {
                // The slot is released only after its finger has been reported up, so the next
                // touch can take the same number as a new press.
                events.PointerUp(firstTouchFinger + slot, TouchToLogical(event.tfinger.x, event.tfinger.y, viewport));
                _fingerUsed[static_cast<std::size_t>(slot)] = false;
            }
        break;
    default:
        break;
    }
}

void SdlInput::AfterFrame(EventSystem& events, const LogicalViewport& viewport)
{
    if (!_window)
        return;
    bool wanted = events.TextInputActive();
    // SDL is told only when the wish changes, not on every frame. The flag starts as false,
    // matching the stop call in the constructor.
    if (wanted != _textInputOn) {
        _textInputOn = wanted;
        wanted ? SDL_StartTextInput() : SDL_StopTextInput();
    }
    if (!wanted)
        return;
    // The input method's window goes over the field, in window points.
    Rect output = viewport.ToOutput(events.TextInputRect());
    Vec2 windowSize = _window->WindowSize();
    Vec2 outputSize = viewport.OutputSize();
    // The inverse of the factor in WindowPointToLogical: 1600 output pixels over 800 points give
    // 0.5, so a field at output pixel 300 is at point 150.
    float toPointsX = outputSize.x > 0 ? windowSize.x / outputSize.x : 1;
    float toPointsY = outputSize.y > 0 ? windowSize.y / outputSize.y : 1;
    SDL_Rect rect { static_cast<int>(std::lround(output.x * toPointsX)), static_cast<int>(std::lround(output.y * toPointsY)),
        static_cast<int>(std::lround(output.width * toPointsX)), static_cast<int>(std::lround(output.height * toPointsY)) };
    // The rectangle is sent only when a rounded value differs, so a field that stays still causes
    // no further calls.
    if (rect.x != _textInputRect.x || rect.y != _textInputRect.y || rect.w != _textInputRect.w || rect.h != _textInputRect.h) {
        _textInputRect = rect;
        SDL_SetTextInputRect(&_textInputRect);
    }
}

}
