#pragma once
// Told when a finger has stayed down on the object, without moving beyond the drag
// threshold, for the long-press time. A long press is not followed by a tap.
#include "platform/ui/PointerEvent.h"

namespace Platform {

class ILongPressHandler {
public:
    virtual ~ILongPressHandler() = default;
    virtual void OnLongPress(const PointerEvent& event) = 0;
};

}
