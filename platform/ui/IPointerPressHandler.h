#pragma once
// Told when a finger goes down on the object (or a child without its own press
// handler) and when that finger comes up again, wherever it is then.
#include "platform/ui/PointerEvent.h"

namespace Platform {

class IPointerPressHandler {
public:
    virtual ~IPointerPressHandler() = default;
    virtual void OnPointerDown(const PointerEvent& event) = 0;
    virtual void OnPointerUp(const PointerEvent& event) = 0;
};

}
