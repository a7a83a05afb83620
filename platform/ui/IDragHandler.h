#pragma once
// Told when a finger that went down on the object moves beyond the drag threshold
// (begin), as it moves on (drag, with the movement in `delta`) and when it comes
// up (end). A drag cancels the tap and the long press of that finger.
#include "platform/ui/PointerEvent.h"

namespace Platform {

class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent& event) = 0;
    virtual void OnDrag(const PointerEvent& event) = 0;
    virtual void OnEndDrag(const PointerEvent& event) = 0;
};

}
