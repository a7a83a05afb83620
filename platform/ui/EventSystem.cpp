/*
 * Queues raw input and replays it in order of arrival when ProcessInput runs, turning it into
 * presses, taps, drags, long presses, scrolling, text and focus changes. A press looks up its
 * handlers once and stores them with the finger; later steps use those stored handlers, but check
 * before calling that they are still alive and enabled. Raycast decides what a touch hits, and the
 * keyboard paths use it too, so that covered controls get no keys. Handlers run guarded and may
 * change the scene or the selection, so state is often read again after a call.
 */
#include "platform/ui/EventSystem.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Form.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GuardedCall.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/ILongPressHandler.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/IPointerPressHandler.h"
#include "platform/ui/IScrollHandler.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

EventSystem* current = nullptr;

// The nearest active, enabled component from `object` up the parent chain that
// handles events of kind I.
template <class I>
Component* FindHandler(ViewObject* object)
{
    // A null object gives null. Walking upwards lets a touch on a button's label reach the button.
    for (ViewObject* at = object; at; at = at->Parent())
        for (auto& component : at->Components())
            if (dynamic_cast<I*>(component.get()) && component->IsActiveAndEnabled())
                return component.get();
    return nullptr;
}

// Gives the stored handler only if it still exists and is active and enabled, because it may have
// been destroyed or disabled since the press.
template <class I>
I* Live(const Ref<Component>& handler)
{
    Component* component = handler.Get();
    if (!component || !component->IsActiveAndEnabled())
        return nullptr;
    return dynamic_cast<I*>(component);
}

// A handler's exception is logged and goes no further than the event it handled.
template <class Call>
void Guarded(Call&& call)
{
    GuardedCall(std::forward<Call>(call), "An input handler");
}

// A scroll list's viewport takes touches over its whole area, between and below
// its rows too, so that a drag or a wheel anywhere on it scrolls it.
void RaycastTree(const ViewObject& object, const Rect& parentRect, const Rect& clip, bool blocks, Vec2 point, ViewObject*& best)
{
    // Returning here also skips the children, so nothing below an inactive or dying object can be
    // hit.
    if (!object.ActiveSelf() || object.DestroyPending())
        return;
    Rect rect = object.Rect().Place(parentRect);
    bool clips = false;
    for (auto& component : object.Components()) {
        if (!component->Enabled())
            continue;
        // A group's setting carries down to its children. One that ignores its parents starts
        // again from true, so it can take touches inside a group that lets them through.
        if (auto* group = dynamic_cast<const OpacityGroup*>(component.get()))
            blocks = (group->ignoreParentGroups ? true : blocks) && group->blocksRaycasts;
        else if (dynamic_cast<const ScrollList*>(component.get()))
            clips = true;
    }
    // Every later match overwrites `best`, so the object visited last wins: children over their
    // parent, and later siblings over earlier ones.
    if (blocks && clip.Contains(point) && rect.Contains(point)) {
        if (clips)
            best = const_cast<ViewObject*>(&object);
        for (auto& component : object.Components())
            if (auto* graphic = dynamic_cast<const Graphic*>(component.get()); graphic && graphic->Enabled() && graphic->raycastTarget)
                best = const_cast<ViewObject*>(&object);
    }
    // Only a scroll list narrows the clip. Children of other objects can be hit even where they
    // stick out of their parent.
    Rect childClip = clips ? clip.Intersect(rect) : clip;
    for (auto& child : object.Children())
        RaycastTree(*child, rect, childClip, blocks, point, best);
}

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}

// Remembers the system that was current before, so that the destructor can put it back when this
// one goes.
EventSystem::EventSystem(Scene& scene)
    : _scene(scene)
    , _previousCurrent(current)
{
    current = this;
}

EventSystem::~EventSystem()
{
    if (current == this)
        current = _previousCurrent;
}

EventSystem* EventSystem::Current() { return current; }

// These calls only record the input; no handler runs before ProcessInput.
void EventSystem::PointerDown(int fingerId, Vec2 position) { _queue.push_back({ .kind = InputKind::Down, .fingerId = fingerId, .position = position }); }
void EventSystem::PointerMove(int fingerId, Vec2 position) { _queue.push_back({ .kind = InputKind::Move, .fingerId = fingerId, .position = position }); }
void EventSystem::PointerUp(int fingerId, Vec2 position) { _queue.push_back({ .kind = InputKind::Up, .fingerId = fingerId, .position = position }); }
void EventSystem::PointerCancel(int fingerId) { _queue.push_back({ .kind = InputKind::Cancel, .fingerId = fingerId }); }
void EventSystem::Wheel(Vec2 position, Vec2 steps) { _queue.push_back({ .kind = InputKind::Wheel, .position = position, .steps = steps }); }
void EventSystem::TextInput(std::string_view utf8) { _queue.push_back({ .kind = InputKind::Text, .text = std::string(utf8) }); }
void EventSystem::KeyDown(Key key, KeyModifier modifier) { _queue.push_back({ .kind = InputKind::Key, .key = key, .modifier = modifier }); }
void EventSystem::Paste(std::string_view clipboard) { _queue.push_back({ .kind = InputKind::Paste, .text = std::string(clipboard) }); }

void EventSystem::ProcessInput()
{
    if (!_queue.empty()) {
        // Input posted by a handler lands in the emptied _queue and waits for the next
        // ProcessInput, so the list being walked does not change.
        _handling.swap(_queue);
        for (auto& input : _handling) {
            switch (input.kind) {
            case InputKind::Down:
                HandleDown(input.fingerId, input.position);
                break;
            case InputKind::Move:
                HandleMove(input.fingerId, input.position);
                break;
            case InputKind::Up:
                HandleUp(input.fingerId, input.position, false);
                break;
            case InputKind::Cancel:
                HandleUp(input.fingerId, {}, true);
                break;
            case InputKind::Wheel:
                HandleWheel(input.position, input.steps);
                break;
            case InputKind::Key:
                HandleKey(input);
                break;
            case InputKind::Text:
            case InputKind::Paste:
                HandleText(input);
                break;
            }
        }
        _handling.clear();
    }
    // Runs even without new input, because a finger held still sends none.
    CheckLongPresses();
}

int EventSystem::ActiveFingerCount() const
{
    int count = 0;
    for (auto& finger : _fingers)
        if (finger.down)
            ++count;
    return count;
}

bool EventSystem::FingerPosition(int fingerId, Vec2& position) const
{
    const Finger* finger = FindFinger(fingerId);
    if (!finger)
        return false;
    position = finger->position;
    return true;
}

// The pointer leads into _fingers and is valid only until an entry is added or erased. Lifted
// fingers are not found.
EventSystem::Finger* EventSystem::FindFinger(int id)
{
    for (auto& finger : _fingers)
        if (finger.down && finger.id == id)
            return &finger;
    return nullptr;
}

const EventSystem::Finger* EventSystem::FindFinger(int id) const
{
    for (auto& finger : _fingers)
        if (finger.down && finger.id == id)
            return &finger;
    return nullptr;
}

ViewObject* EventSystem::Raycast(Vec2 position) const
{
    ViewObject* best = nullptr;
    Rect screen = _scene.ScreenRect();
    // The screen is both the parent rectangle and the first clip, so nothing outside it is hit.
    // Later roots win over earlier ones.
    for (auto& root : _scene.Roots())
        RaycastTree(*root, screen, screen, true, position, best);
    return best;
}

// Tests only the object's centre. A hit on the object itself, on something inside it or on one of
// its ancestors counts; a hit on an unrelated object, such as a dialog lying over it, does not.
bool EventSystem::TakesTouchesAt(const ViewObject& object) const
{
    const ViewObject* owner = Raycast(object.WorldRect().Center());
    if (!owner)
        return false;
    return owner == &object || owner->IsDescendantOf(&object) || object.IsDescendantOf(owner);
}

bool EventSystem::TakesKeys(const Selectable& selectable) const
{
    return selectable.IsInteractable() && selectable.GetViewObject() && TakesTouchesAt(selectable.Owner());
}

bool EventSystem::KeysCanReach(const Selectable& selectable) const
{
    if (TakesKeys(selectable))
        return true;
    // A control scrolled out of a list that a tap reaches comes into view when the
    // keyboard moves to it.
    if (!selectable.IsInteractable() || !selectable.GetViewObject())
        return false;
    ScrollList* list = ScrollList::Around(selectable.Owner());
    // The centre must lie outside the list's rectangle. A control within the visible part that
    // still fails TakesKeys is covered by something, and scrolling would not uncover it.
    return list && TakesTouchesAt(list->Owner()) && !list->Owner().WorldRect().Contains(selectable.Owner().WorldRect().Center());
}

void EventSystem::Reveal(const Selectable& selectable)
{
    if (!selectable.GetViewObject())
        return;
    if (ScrollList* list = ScrollList::Around(selectable.Owner()))
        list->ScrollIntoView(selectable.Owner());
}

void EventSystem::SetSelected(Selectable* selectable)
{
    Selectable* previous = _selected.Get();
    if (previous == selectable)
        return;
    // Stored before the handlers run, so that they see the new selection and may change it
    // themselves. Null clears the selection.
    _selected = selectable;
    if (previous)
        Guarded([&] { previous->OnDeselect(); });
    // The deselect handler may itself have moved the selection.
    if (selectable && _selected.Get() == selectable)
        Guarded([&] { selectable->OnSelect(); });
}

TextField* EventSystem::FocusedTextField() const { return dynamic_cast<TextField*>(_selected.Get()); }

bool EventSystem::TextInputActive() const
{
    TextField* field = FocusedTextField();
    if (!field || !TakesKeys(*field))
        return false;
    // A field with a native text box takes text only while that box is shown.
    if (auto* box = NativeTextEntry::For(*field))
        return box->IsShown();
    return true;
}

Rect EventSystem::TextInputRect() const
{
    TextField* field = FocusedTextField();
    return field ? field->Owner().WorldRect() : Rect {};
}

void EventSystem::HandleDown(int fingerId, Vec2 position)
{
    // A finger that goes down twice lost its up somewhere: end it first.
    if (FindFinger(fingerId))
        HandleUp(fingerId, position, true);
    _pointerPosition = position;

    ViewObject* object = Raycast(position);

    // The handlers are fixed at the press. The finger keeps them wherever it moves, even outside
    // the object.
    Finger finger;
    finger.id = fingerId;
    finger.down = true;
    finger.position = position;
    finger.pressPosition = position;
    finger.pressTime = Time::Now();
    finger.pressedObject = object;
    finger.pressHandler = FindHandler<IPointerPressHandler>(object);
    finger.clickHandler = FindHandler<IPointerClickHandler>(object);
    finger.longPressHandler = FindHandler<ILongPressHandler>(object);
    finger.dragHandler = FindHandler<IDragHandler>(object);
    std::erase_if(_fingers, [](const Finger& old) { return !old.down; });
    _fingers.push_back(finger);

    // The selection changes before OnPointerDown is sent. A press on empty space or on a control
    // that is not interactable clears it.
    auto* selectable = dynamic_cast<Selectable*>(FindHandler<Selectable>(object));
    SetSelected(selectable && selectable->IsInteractable() ? selectable : nullptr);

    PointerEvent event { fingerId, position, position, {}, ActiveFingerCount(), object };
    // Checked through Live because the select and deselect handlers have just run and may have
    // disabled the pressed control.
    if (auto* handler = Live<IPointerPressHandler>(finger.pressHandler))
        Guarded([&] { handler->OnPointerDown(event); });
}

void EventSystem::HandleMove(int fingerId, Vec2 position)
{
    _pointerPosition = position;
    // A pointer that is not pressed, such as a hovering mouse, only updates _pointerPosition.
    Finger* finger = FindFinger(fingerId);
    if (!finger)
        return;
    Vec2 previous = finger->position;
    finger->position = position;
    PointerEvent event { fingerId, position, finger->pressPosition, position - previous, ActiveFingerCount(), finger->pressedObject.Get() };
    if (!finger->dragging) {
        // Measured from the press and not from the last move, so slow drifting adds up to a drag
        // too.
        if (Distance(position, finger->pressPosition) <= dragThreshold)
            return;
        finger->dragging = true;
        // This may be null. The finger still counts as dragging then, so its release is not a tap.
        auto* dragger = Live<IDragHandler>(finger->dragHandler);
        // The pressed control lets go when something else takes the drag (a button
        // inside a scrolling list stops looking pressed).
        if (finger->pressHandler.Get() && finger->pressHandler.Get() != finger->dragHandler.Get()) {
            if (auto* presser = Live<IPointerPressHandler>(finger->pressHandler))
                Guarded([&] { presser->OnPointerUp(event); });
            // Cleared so that HandleUp does not send a second OnPointerUp.
            finger->pressHandler = nullptr;
        }
        if (dragger) {
            // The start itself reports no movement. With a threshold of 10, a press at x = 100
            // that moves to 106 and then 112 begins with delta 0, and its first OnDrag gets 12
            // instead of 6.
            PointerEvent begin = event;
            begin.delta = {};
            Guarded([&] { dragger->OnBeginDrag(begin); });
            // The first drag step covers the whole way from the press.
            event.delta = position - finger->pressPosition;
        }
        // The handlers called above may have changed _fingers, so the finger is looked up again.
        finger = FindFinger(fingerId);
        if (!finger)
            return;
    }
    if (auto* dragger = Live<IDragHandler>(finger->dragHandler))
        Guarded([&] { dragger->OnDrag(event); });
}

void EventSystem::HandleUp(int fingerId, Vec2 position, bool cancelled)
{
    Finger* found = FindFinger(fingerId);
    if (!found)
        return;
    // Works on a copy, since handlers may change _fingers. The finger is marked as lifted before
    // any of them runs, so ActiveFingerCount no longer includes it.
    Finger finger = *found;
    found->down = false;
    // A cancel brings no useful position of its own, so the finger's last known one is used.
    if (cancelled)
        position = finger.position;
    _pointerPosition = position;
    PointerEvent event { fingerId, position, finger.pressPosition, position - finger.position, ActiveFingerCount(), finger.pressedObject.Get() };
    // Sent for cancelled fingers and after long presses too, so a pressed control always gets the
    // chance to let go.
    if (auto* handler = Live<IPointerPressHandler>(finger.pressHandler))
        Guarded([&] { handler->OnPointerUp(event); });
    if (finger.dragging) {
        // A cancelled drag also ends with OnEndDrag.
        if (auto* dragger = Live<IDragHandler>(finger.dragHandler))
            Guarded([&] { dragger->OnEndDrag(event); });
    } else if (!cancelled && !finger.longPressed) {
        auto* clicker = Live<IPointerClickHandler>(finger.clickHandler);
        // A tap counts only if the release point leads to the same click handler as the press.
        // Sliding from a button's icon to its label still clicks; sliding off the button does not.
        ViewObject* hit = clicker ? Raycast(position) : nullptr;
        if (clicker && hit && FindHandler<IPointerClickHandler>(hit) == finger.clickHandler.Get())
            Guarded([&] { clicker->OnPointerClick(event); });
        // A control tapped at the edge of a list comes wholly into view, once the
        // tap has been taken where the finger was.
        if (Selectable* selected = _selected.Get(); !cancelled && selected && selected->IsActiveAndEnabled())
            Reveal(*selected);
    }
    std::erase_if(_fingers, [](const Finger& old) { return !old.down; });
}

void EventSystem::HandleWheel(Vec2 position, Vec2 steps)
{
    _pointerPosition = position;
    ViewObject* hit = Raycast(position);
    Component* handler = FindHandler<IScrollHandler>(hit);
    if (!handler)
        return;
    // The wheel steps travel in the event's delta. Scrolling goes to the nearest handler under the
    // pointer and leaves the selection alone.
    PointerEvent event { MouseFingerId, position, position, steps, ActiveFingerCount(), hit };
    Guarded([&] { dynamic_cast<IScrollHandler*>(handler)->OnScroll(event); });
}

void EventSystem::HandleText(const Input& input)
{
    if (!TextInputActive())
        return;
    TextField* field = FocusedTextField();
    Guarded([&] {
        if (input.kind == InputKind::Text)
            field->InsertText(input.text);
        else
            field->Paste(input.text);
    });
}

void EventSystem::HandleKey(const Input& input)
{
    // Tab and Enter come before the check for an active field, because both work without a focused
    // text field.
    if (input.key == Key::Tab) {
        MoveFocus(input.modifier);
        return;
    }
    if (input.key == Key::Enter) {
        HandleEnter();
        return;
    }
    if (!TextInputActive())
        return;
    TextField* field = FocusedTextField();
    Guarded([&] { field->PressKey(input.key, input.modifier); });
}

void EventSystem::MoveFocus(KeyModifier modifier)
{
    std::vector<TextField*> fields;
    for (auto& root : _scene.Roots())
        root->GetComponentsInChildren(fields, false);
    // Drops covered fields but keeps those scrolled out of a reachable list, which Reveal brings
    // into view below.
    std::erase_if(fields, [this](TextField* field) { return !field->IsActiveAndEnabled() || !KeysCanReach(*field); });
    if (fields.empty())
        return;
    auto count = static_cast<std::ptrdiff_t>(fields.size());
    // Equals count when the focused field is not among those collected, or there is none. With
    // three fields, Tab then goes to 0 and Shift+Tab to 2. Otherwise both wrap around: from 2, Tab
    // gives (2 + 1) % 3 = 0, and from 0, Shift+Tab gives (0 + 2) % 3 = 2.
    auto at = std::find(fields.begin(), fields.end(), FocusedTextField()) - fields.begin();
    std::ptrdiff_t next = 0;
    if (modifier == KeyModifier::Shift)
        next = at == count ? count - 1 : (at + count - 1) % count;
    else
        next = at == count ? 0 : (at + 1) % count;
    TextField* field = fields[static_cast<std::size_t>(next)];
    SetSelected(field);
    // A select or deselect handler may have moved the focus elsewhere, and that choice is kept.
    if (_selected.Get() != field)
        return;
    Reveal(*field);
    field->SelectAll();
}

void EventSystem::HandleEnter()
{
    Selectable* focused = _selected.Get();
    if (focused && focused->IsActiveAndEnabled() && TakesKeys(*focused)) {
        // A focused text field gets the key itself, and the search for a form below is skipped.
        if (auto* field = dynamic_cast<TextField*>(focused)) {
            Guarded([&] { field->PressKey(Key::Enter); });
            return;
        }
        // Other kinds of selectable have no case here, so Enter goes on to the form even while one
        // of them is focused.
        if (auto* button = dynamic_cast<Button*>(focused)) {
            Guarded([&] { button->Click(); });
            return;
        }
    }
    // Otherwise the form in front: the last one in drawing order whose primary
    // button a tap could reach.
    std::vector<Form*> forms;
    for (auto& root : _scene.Roots())
        root->GetComponentsInChildren(forms, false);
    // Walks backwards and submits at most one form. Forms whose primary button is out of reach are
    // passed over.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if ((*it)->IsActiveAndEnabled() && (*it)->PrimaryButtonReachable()) {
            Form* form = *it;
            Guarded([&] { form->Submit(); });
            return;
        }
}

void EventSystem::CheckLongPresses()
{
    double now = Time::Now();
    // Goes by index and reads the size anew on each step, since a handler may change _fingers.
    for (std::size_t i = 0; i < _fingers.size(); ++i) {
        Finger& finger = _fingers[i];
        // A finger qualifies only while it has stayed within the drag threshold, and only once per
        // press.
        if (!finger.down || finger.dragging || finger.longPressed || now - finger.pressTime < longPressSeconds)
            continue;
        auto* handler = Live<ILongPressHandler>(finger.longPressHandler);
        // Without a handler longPressed stays false, so a long hold on a plain button still clicks
        // on release.
        if (!handler)
            continue;
        // A long press is not also a tap.
        finger.longPressed = true;
        PointerEvent event { finger.id, finger.position, finger.pressPosition, {}, ActiveFingerCount(), finger.pressedObject.Get() };
        Guarded([&] { handler->OnLongPress(event); });
    }
}

}
