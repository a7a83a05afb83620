#pragma once
// Told about a tap: a finger that went down and came up over the object without
// moving beyond the drag threshold and before a long press.
#include "platform/ui/PointerEvent.h"

namespace Platform {

class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& event) = 0;
};

}
