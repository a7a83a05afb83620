#pragma once
// A button: a tap on it raises onClick while it is interactable.
#include "platform/ui/Event.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/Selectable.h"

namespace Platform {

class Button : public Selectable, public IPointerClickHandler {
    PLATFORM_COMPONENT(Button)

public:
    Event<> onClick;

    // Raises onClick exactly as a tap would: only while interactable. Returns
    // whether it did.
    bool Click();

    void OnPointerClick(const PointerEvent& event) override;
    void Describe(SettingVisitor& settings) override;
};

}
