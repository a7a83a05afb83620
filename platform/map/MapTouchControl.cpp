/*
 * Turns pointer events into map gestures: press, long press, pan, pinch, wheel zoom and dragging a
 * marker. The list of fingers that are down is the shared state; the first finger down starts a
 * fresh touch and clears the flags of the last one. PointerUp hands the pressed marker on to
 * Click, so Click has to come after it. A marker being dragged takes precedence over panning and
 * pinching, and Update keeps it under its finger between events.
 */
#include "platform/map/MapTouchControl.h"

#include "platform/map/MapView.h"
#include "platform/ui/EventSystem.h"

#include <algorithm>
#include <cmath>

namespace Platform {
namespace {
float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}

MapTouchControl::MapTouchControl(MapView& map)
    : _map(map) { _fingers.reserve(4); }

int MapTouchControl::FingerCount() const
{
    if (auto* events = EventSystem::Current())
        return events->ActiveFingerCount();
    return static_cast<int>(_fingers.size());
}

Vec2 MapTouchControl::PointerCoordinates() const { return _map.ScreenToPosition(_pointer); }

MapTouchControl::Finger* MapTouchControl::FindFinger(int id)
{
    for (auto& finger : _fingers)
        if (finger.id == id)
            return &finger;
    return nullptr;
}

// Gives an empty handler for no marker or for one that has left its set, so callers test just the
// result. It is returned by value, so the caller holds its own while it runs.
MapMarker::Handler MapTouchControl::HandlerOf(const std::shared_ptr<MapMarker>& marker, MapMarker::Handler MapMarker::*handler)
{
    if (!marker || !marker->InSet())
        return {};
    return (*marker).*handler;
}

void MapTouchControl::RaisePress()
{
    // A drag and the click after it belong to one touch and must report a single press.
    if (_pressRaised)
        return;
    _pressRaised = true;
    onMapPress.Invoke();
}

void MapTouchControl::SetDraggedMarker(std::shared_ptr<MapMarker> marker)
{
    _draggedMarker = std::move(marker);
    if (!_draggedMarker)
        return;
    // The finger of the latest press or long press, so a long-press handler can hand over its
    // marker without naming a finger.
    _dragFinger = _lastFinger;
    Vec2 finger = _pointer;
    if (const Finger* found = FindFinger(_dragFinger))
        finger = found->position;
    // Keeps the marker from jumping to the finger. With the marker at 100, 200 and the finger at
    // 104, 190 the offset is -4, 10; a finger at 110, 190 then puts the marker at 106, 200.
    _dragOffset = _map.PositionToScreen(_draggedMarker->position) - finger;
}

void MapTouchControl::MoveDraggedMarker(Vec2 fingerPosition)
{
    if (!_draggedMarker)
        return;
    Vec2 position = _map.ScreenToPosition(fingerPosition + _dragOffset);
    if (position == _draggedMarker->position)
        return;
    _draggedMarker->position = position;
    _map.Redraw();
}

// Forgets the touch without calling any marker's handler, not even onRelease.
void MapTouchControl::Reset()
{
    _fingers.clear();
    _multiTouch = false;
    _pressRaised = false;
    _longPressed = false;
    _pressedMarker.reset();
    _tapMarker.reset();
    _draggedMarker.reset();
    isMapDrag = false;
    _wheel = 0;
}

void MapTouchControl::PointerDown(const PointerEvent& event)
{
    _pointer = event.position;
    _lastFinger = event.fingerId;
    // A finger whose up went elsewhere (it left over another control that took
    // it, or the system cancelled it) must not make this touch look like a pinch.
    if (auto* events = EventSystem::Current()) {
        Vec2 unused;
        std::erase_if(_fingers, [&](const Finger& finger) { return finger.id != event.fingerId && !events->FingerPosition(finger.id, unused); });
    }
    // Depends on the clean-up above: a stale finger left in the list would keep this touch from
    // starting afresh.
    if (_fingers.empty()) {
        _multiTouch = false;
        _pressRaised = false;
        _longPressed = false;
        _tapMarker.reset();
        _pressedMarker = _map.Markers().HitTest(_map.Viewport(), event.position, _map.minimumTouchSize);
        _pressedFinger = event.fingerId;
    }
    if (!FindFinger(event.fingerId))
        _fingers.push_back({ event.fingerId, event.position });
    if (_fingers.size() >= 2) {
        // Stays set until a touch starts with no finger down, so lifting one of two fingers cannot
        // end in a click.
        _multiTouch = true;
        StartPinch();
    }
}

void MapTouchControl::PointerUp(const PointerEvent& event)
{
    _pointer = event.position;
    // A drag handed over while no finger was down ends with the next finger up.
    if (_draggedMarker && (event.fingerId == _dragFinger || !FindFinger(_dragFinger))) {
        // Another finger may end the drag, but its position says nothing about where the marker
        // belongs.
        if (event.fingerId == _dragFinger)
            MoveDraggedMarker(event.position);
        _draggedMarker.reset();
        _map.Redraw();
    }
    // Comes after the drag check, which still needs to find the lifted finger in the list.
    std::erase_if(_fingers, [&](const Finger& finger) { return finger.id == event.fingerId; });
    // Measures again from the fingers that remain; otherwise the next pinch would pan by the leap
    // from the old middle to the new one.
    if (_fingers.size() >= 2)
        StartPinch();
    if (_fingers.empty())
        isMapDrag = false;
    if (_pressedMarker && event.fingerId == _pressedFinger) {
        // The local pointer keeps the marker alive if its handler removes it or resets this
        // control.
        auto marker = std::move(_pressedMarker);
        _pressedMarker.reset();
        _tapMarker = marker;
        if (auto handler = HandlerOf(marker, &MapMarker::onRelease))
            handler(*marker);
    }
}

void MapTouchControl::Click(const PointerEvent& event)
{
    _pointer = event.position;
    auto marker = std::move(_tapMarker);
    _tapMarker.reset();
    if (_multiTouch || _longPressed)
        return;
    // A marker without a click handler falls through, and the tap counts as a press on the map.
    if (auto handler = HandlerOf(marker, &MapMarker::onClick)) {
        handler(*marker);
        return;
    }
    RaisePress();
}

void MapTouchControl::LongPress(const PointerEvent& event)
{
    _pointer = event.position;
    if (_multiTouch || _fingers.size() > 1 || _longPressed)
        return;
    // Set before any handler runs; it stops the click and the drag press that may follow in the
    // same touch.
    _longPressed = true;
    _lastFinger = event.fingerId;
    if (auto handler = HandlerOf(_pressedMarker, &MapMarker::onLongPress)) {
        auto marker = _pressedMarker;
        handler(*marker);
        return;
    }
    onMapLongPress.Invoke();
}

void MapTouchControl::BeginDrag(const PointerEvent& event)
{
    _pointer = event.position;
    if (Finger* finger = FindFinger(event.fingerId))
        finger->position = event.position;
    // This finger is already moving a marker, so it must neither press the map nor start panning
    // it.
    if (_draggedMarker && event.fingerId == _dragFinger)
        return;
    if (!_longPressed)
        RaisePress();
    if (allowUserControl)
        isMapDrag = true;
}

void MapTouchControl::Drag(const PointerEvent& event)
{
    _pointer = event.position;
    Finger* finger = FindFinger(event.fingerId);
    if (!finger)
        return;
    finger->position = event.position;
    if (_draggedMarker) {
        if (event.fingerId == _dragFinger)
            MoveDraggedMarker(event.position);
        // While a marker is dragged, other fingers neither pan nor pinch.
        return;
    }
    if (_fingers.size() >= 2) {
        Pinch();
        return;
    }
    if (allowUserControl && isMapDrag)
        _map.PanBy(event.delta);
}

void MapTouchControl::EndDrag(const PointerEvent& event)
{
    _pointer = event.position;
    // Works whether the finger has already been taken off the list or not. With another finger
    // still down the map drag goes on.
    if (_fingers.empty() || (_fingers.size() == 1 && _fingers.front().id == event.fingerId))
        isMapDrag = false;
}

void MapTouchControl::StartPinch()
{
    _pinchMiddle = (_fingers[0].position + _fingers[1].position) * 0.5f;
    _pinchDistance = Distance(_fingers[0].position, _fingers[1].position);
}

void MapTouchControl::Pinch()
{
    Vec2 middle = (_fingers[0].position + _fingers[1].position) * 0.5f;
    float distance = Distance(_fingers[0].position, _fingers[1].position);
    if (allowUserControl)
        _map.PanBy(middle - _pinchMiddle);
    // Updated even when panning is not allowed, so that allowing it in mid-pinch does not make the
    // map leap.
    _pinchMiddle = middle;
    // Fingers less than a pixel apart give no usable ratio, and zero would divide by zero.
    if (!allowZoom || _pinchDistance < 1)
        return;
    float ratio = distance / _pinchDistance;
    if (ratio >= pinchStep) {
        _map.ZoomAround(middle, _map.Zoom() + 1);
        // The next step is measured from here. With a pinchStep of 1.5 and a start of 100, the map
        // zooms in at 150 and again at 225.
        _pinchDistance = distance;
    } else if (ratio <= 1 / pinchStep) {
        _map.ZoomAround(middle, _map.Zoom() - 1);
        _pinchDistance = distance;
    }
}

void MapTouchControl::Scroll(const PointerEvent& event)
{
    _pointer = event.position;
    if (!allowZoom)
        return;
    _wheel += event.delta.y;
    // Trackpads send fractions of a step; a zoom level is a whole step.
    while (_wheel >= 1) {
        // What is left over carries on to the next event: three scrolls of 0.4 make 1.2, which
        // zooms one level and keeps 0.2.
        _wheel -= 1;
        _map.ZoomAround(event.position, _map.Zoom() + 1);
    }
    while (_wheel <= -1) {
        _wheel += 1;
        _map.ZoomAround(event.position, _map.Zoom() - 1);
    }
}

void MapTouchControl::Update()
{
    auto* events = EventSystem::Current();
    if (events)
        _pointer = events->PointerPosition();
    if (!_draggedMarker)
        return;
    if (!_draggedMarker->InSet()) {
        _draggedMarker.reset();
        return;
    }
    Vec2 finger;
    // Asks for the position even without a drag event, so a marker stays under a still finger when
    // the view moves beneath it.
    if (events && events->FingerPosition(_dragFinger, finger))
        MoveDraggedMarker(finger);
}

}
