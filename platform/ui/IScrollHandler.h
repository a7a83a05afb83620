#pragma once
// Told about the mouse wheel over the object; the amount is in `delta`.
#include "platform/ui/PointerEvent.h"

namespace Platform {

class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEvent& event) = 0;
};

}
