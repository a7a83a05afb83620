#pragma once
// An on/off control: a tap flips it (or, in a group that allows no switching off,
// turns it on), raising onValueChanged. Its graphic (a check mark) is enabled
// exactly while it is on.
#include "platform/ui/Event.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/ToggleGroup.h"

namespace Platform {

class Toggle : public Selectable, public IPointerClickHandler {
    PLATFORM_COMPONENT(Toggle)

public:
    Ref<Graphic> graphic;
    Ref<ToggleGroup> group;
    Event<bool> onValueChanged;

    bool IsOn() const { return _isOn; }
    // Raises onValueChanged when the value changes; turning on switches the other
    // toggles of the group off.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

    void OnPointerClick(const PointerEvent& event) override;
    void Describe(SettingVisitor& settings) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void ShowGraphic();

    bool _isOn { true };
};

}
