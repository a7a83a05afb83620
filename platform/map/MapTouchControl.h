#pragma once
// How fingers and the mouse work the map, and the flags and events screens use.
//
//   one finger dragged       pans, while allowUserControl
//   two fingers              pinch to zoom (a step per doubling or halving of
//                            their distance) while allowZoom; their middle pans
//                            while allowUserControl
//   mouse wheel              zooms about the pointer while allowZoom
//   tap on a marker          its onClick; not a map press
//   tap elsewhere            onMapPress
//   hold (long press)        the pressed marker's onLongPress, or onMapLongPress
//   finger up                the pressed marker's onRelease
//
// Only markers with a handler take touches; the topmost such marker under the
// finger (by draw order) is the one pressed. onMapPress is raised once for a
// touch that is not a long press, as soon as that is known: when it comes up as a
// tap, or when it starts to pan or pinch (so a screen can stop an animation of
// the map the moment the map is touched). A touch that becomes a long press
// raises no press; a touch that a second finger joins makes neither a tap nor a
// long press.
//
// A screen may hand the control a marker to drag (SetDraggedMarker, normally
// from the marker's onLongPress): it then follows the finger that pressed it,
// keeping its offset from the finger, until that finger comes up; the map does
// not pan meanwhile.
#include "platform/map/MapMarker.h"
#include "platform/scene/Geometry.h"
#include "platform/ui/Event.h"
#include "platform/ui/PointerEvent.h"

#include <memory>
#include <vector>

namespace Platform {

class MapView;

class MapTouchControl {
public:
    explicit MapTouchControl(MapView& map);
    MapTouchControl(const MapTouchControl&) = delete;
    MapTouchControl& operator=(const MapTouchControl&) = delete;

    // Panning by touch or mouse drag.
    bool allowUserControl { true };
    // Zooming by pinch or mouse wheel.
    bool allowZoom { true };
    // True while a finger pans the map; a screen clears it when it takes the
    // finger over for a marker drag.
    bool isMapDrag { false };

    Event<> onMapPress;
    Event<> onMapLongPress;

    // Null stops a drag.
    void SetDraggedMarker(std::shared_ptr<MapMarker> marker);
    MapMarker* DraggedMarker() const { return _draggedMarker.get(); }

    // Fingers (and the mouse button) down on the whole screen, for two-finger guards.
    int FingerCount() const;
    // Where the pointer was last seen, on the screen and on the map.
    Vec2 PointerScreenPosition() const { return _pointer; }
    Vec2 PointerCoordinates() const;

    // Fed by the map from the event system.
    void PointerDown(const PointerEvent& event);
    void PointerUp(const PointerEvent& event);
    void Click(const PointerEvent& event);
    void LongPress(const PointerEvent& event);
    void BeginDrag(const PointerEvent& event);
    void Drag(const PointerEvent& event);
    void EndDrag(const PointerEvent& event);
    void Scroll(const PointerEvent& event);
    // Once per frame: the dragged marker follows its finger even below the drag
    // threshold.
    void Update();
    // Forgets the fingers and the touch under way (the map was hidden or disabled,
    // so their ups will not come); the flags stay.
    void Reset();

    // The pinch distance ratio that steps the zoom by one.
    float pinchStep { 1.6f };

private:
    struct Finger {
        int id { 0 };
        Vec2 position {};
    };

    Finger* FindFinger(int id);
    void RaisePress();
    void MoveDraggedMarker(Vec2 fingerPosition);
    void StartPinch();
    void Pinch();
    // The marker's handler, copied so that the marker may be removed (and its
    // handlers released) while it runs; empty when the marker left the map.
    static MapMarker::Handler HandlerOf(const std::shared_ptr<MapMarker>& marker, MapMarker::Handler MapMarker::*handler);

    MapView& _map;
    std::vector<Finger> _fingers;
    Vec2 _pointer {};

    // The touch from the first finger down to the last finger up.
    bool _multiTouch { false };
    bool _pressRaised { false };
    bool _longPressed { false };
    std::shared_ptr<MapMarker> _pressedMarker;
    int _pressedFinger { 0 };
    // The marker a finger came up from, for the tap that follows the release.
    std::shared_ptr<MapMarker> _tapMarker;
    int _lastFinger { 0 };

    std::shared_ptr<MapMarker> _draggedMarker;
    int _dragFinger { 0 };
    Vec2 _dragOffset {};

    float _pinchDistance { 0 };
    Vec2 _pinchMiddle {};
    float _wheel { 0 };
};

}
