#pragma once
// What a pointer handler is told: which finger, where it is, where it went down,
// and how far it moved since the last event. Positions are logical screen pixels.
#include "platform/scene/Geometry.h"

namespace Platform {

class ViewObject;

struct PointerEvent {
    // The mouse is finger EventSystem::MouseFingerId; touches have their own ids.
    int fingerId { 0 };
    Vec2 position {};
    Vec2 pressPosition {};
    // Movement since the previous event of this finger (drags), or the wheel's
    // scroll amount (scroll events: y positive scrolls the content up/away).
    Vec2 delta {};
    // Fingers down at the time of the event, this one included while it is down.
    int activeFingerCount { 0 };
    // The object whose graphic was hit when the finger went down.
    ViewObject* pressedObject { nullptr };
};

}
