#pragma once
// Turns the host's raw input into widget events.
//
// The host (the window, or a test driver) feeds pointer, wheel, text and key
// input at any time; it is queued and handled by ProcessInput, which the frame
// loop calls at the start of each frame, before the updates. Handling a finger:
//
//   down   hit-test the graphics under it (topmost first, see Raycast), tell the
//          nearest press handler up the parent chain, and move the selection
//          (focus) to the nearest selectable there (none: the focus is dropped)
//   move   beyond dragThreshold from where it went down: the drag begins (the
//          nearest drag handler), and the tap and the long press are off
//   held   for longPressSeconds without dragging: the long press
//   up     the press handler is told; a drag ends; if neither a drag nor a long
//          press happened and the finger is still over the tap handler's object,
//          that handler gets the tap
//
// Each finger is tracked on its own (the map pinches with two). Text and keys go
// to the focused text field while TextInputActive() holds. A control takes keys
// only where a tap would reach it, so nothing covered (by a popup, say) is typed
// into or submitted. Tab and Shift+Tab move the focus through the text fields a
// tap could reach, in tree (layout) order, selecting the text of the one reached;
// a field scrolled out of a list counts, and is scrolled into view. A control
// tapped at the edge of a list is scrolled wholly into view when the finger lifts.
// Enter goes to the focused text field (which submits its Form) or clicks the
// focused button; with neither, it submits the front Form (see Form.h). An
// exception thrown by a handler is logged and does not leave ProcessInput.
//
// One event system serves one scene; the latest one constructed is Current().
#include "platform/scene/Geometry.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Key.h"
#include "platform/ui/Selectable.h"

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Graphic;
class Scene;
class TextField;

class EventSystem {
public:
    static constexpr int MouseFingerId = -1;

    explicit EventSystem(Scene& scene);
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static EventSystem* Current();
    Scene& GetScene() const { return _scene; }

    // Movement (logical pixels) beyond which a press becomes a drag.
    float dragThreshold { 10 };
    float longPressSeconds { 0.6f };

    // Input from the host, in logical screen pixels; queued until ProcessInput.
    void PointerDown(int fingerId, Vec2 position);
    void PointerMove(int fingerId, Vec2 position);
    void PointerUp(int fingerId, Vec2 position);
    // The system took the finger away (a gesture of the OS): no tap, drags end.
    void PointerCancel(int fingerId);
    // Wheel steps; y positive scrolls towards the top of the content.
    void Wheel(Vec2 position, Vec2 steps);
    void TextInput(std::string_view utf8);
    void KeyDown(Key key, KeyModifier modifier = KeyModifier::None);
    void Paste(std::string_view clipboard);

    // Handles everything queued, then the long presses that have come due.
    void ProcessInput();

    // Fingers (and the mouse button) down at the moment.
    int ActiveFingerCount() const;
    // Where each finger is, for gestures; false when that finger is not down.
    bool FingerPosition(int fingerId, Vec2& position) const;
    // The last position any pointer was reported at (mouse hover included).
    Vec2 PointerPosition() const { return _pointerPosition; }

    // The topmost object at a point that takes touches, or nullptr: one with an
    // enabled graphic with raycastTarget, or a scroll list's viewport, active,
    // inside every clip above it and under no opacity group that stops blocking
    // touches; later in draw order wins.
    ViewObject* Raycast(Vec2 position) const;
    // Whether a tap at the centre of the object's rectangle lands on it, a part of
    // it, or what it is a part of (a field's own label, the button under a label).
    bool TakesTouchesAt(const ViewObject& object) const;

    Selectable* Selected() const { return _selected.Get(); }
    void SetSelected(Selectable* selectable);
    // The focused text field, when the selection is one.
    TextField* FocusedTextField() const;

    // What the window needs for the system's text input (an on-screen keyboard, an
    // input method): whether a focused, interactable text field takes typing now
    // (with a native text-entry box, only while that box is on, visible and
    // enabled), and the field's rectangle on the screen.
    bool TextInputActive() const;
    Rect TextInputRect() const;

private:
    struct Finger {
        int id { 0 };
        bool down { false };
        Vec2 position {};
        Vec2 pressPosition {};
        double pressTime { 0 };
        bool dragging { false };
        bool longPressed { false };
        Ref<ViewObject> pressedObject;
        Ref<Component> pressHandler;
        Ref<Component> clickHandler;
        Ref<Component> longPressHandler;
        Ref<Component> dragHandler;
    };
    enum class InputKind { Down,
        Move,
        Up,
        Cancel,
        Wheel,
        Text,
        Key,
        Paste };
    struct Input {
        InputKind kind;
        int fingerId { 0 };
        Vec2 position {};
        Vec2 steps {};
        Key key { Key::Enter };
        KeyModifier modifier { KeyModifier::None };
        std::string text {};
    };

    Finger* FindFinger(int id);
    const Finger* FindFinger(int id) const;
    void HandleDown(int fingerId, Vec2 position);
    void HandleMove(int fingerId, Vec2 position);
    void HandleUp(int fingerId, Vec2 position, bool cancelled);
    void HandleWheel(Vec2 position, Vec2 steps);
    void HandleText(const Input& input);
    void HandleKey(const Input& input);
    void MoveFocus(KeyModifier modifier);
    void HandleEnter();
    // Interactable and within reach of a tap.
    bool TakesKeys(const Selectable& selectable) const;
    // TakesKeys, or scrolled out of a list within reach of a tap.
    bool KeysCanReach(const Selectable& selectable) const;
    // Scrolls the lists around the control to show it whole.
    void Reveal(const Selectable& selectable);
    void CheckLongPresses();

    Scene& _scene;
    EventSystem* _previousCurrent { nullptr };
    std::vector<Input> _queue;
    std::vector<Input> _handling;
    std::vector<Finger> _fingers;
    Vec2 _pointerPosition {};
    Ref<Selectable> _selected;
};

}
