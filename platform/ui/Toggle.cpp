/*
 * Both setters and a click end in Set, which stores the value, updates the graphic, lets the group
 * turn its other toggles off and raises the event last. The toggle belongs to its group from
 * OnEnabled to OnDisabled.
 */
#include "platform/ui/Toggle.h"

namespace Platform {

void Toggle::SetIsOn(bool on) { Set(on, true); }

void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify)
{
    // An unchanged value stops here, so a listener that sets the same value again causes no
    // endless round.
    if (_isOn == on)
        return;
    _isOn = on;
    ShowGraphic();
    if (on)
        if (auto* owner = group.Get())
            owner->NotifyOn(this);
    if (notify)
        onValueChanged.Invoke(on);
}

void Toggle::ShowGraphic()
{
    if (auto* mark = graphic.Get())
        mark->SetEnabled(_isOn);
}

void Toggle::OnPointerClick(const PointerEvent&)
{
    if (!IsInteractable())
        return;
    // The toggle that is on ignores the tap, which would leave the group with none on.
    if (_isOn && group && !group->allowSwitchOff)
        return;
    SetIsOn(!_isOn);
}

void Toggle::OnEnabled()
{
    if (auto* owner = group.Get())
        owner->Register(this);
    ShowGraphic();
}

void Toggle::OnDisabled()
{
    if (auto* owner = group.Get())
        owner->Unregister(this);
    Selectable::OnDisabled();
}

void Toggle::Describe(SettingVisitor& settings)
{
    Selectable::Describe(settings);
    settings.Field("isOn", _isOn);
    settings.Reference("graphic", graphic);
    settings.Reference("group", group);
    settings.Calls("onValueChanged", onValueChanged.persistentCalls);
}

}
