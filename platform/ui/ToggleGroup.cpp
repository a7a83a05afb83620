/*
 * Keeps a list of the toggles that are enabled now and reacts when one of them turns on. NotifyOn
 * then turns the others off through Toggle::Set, which does not call the group back for a toggle
 * going off, so the exchange ends after one round.
 */
#include "platform/ui/ToggleGroup.h"

#include "platform/ui/Toggle.h"

#include <algorithm>

namespace Platform {

std::vector<Toggle*> ToggleGroup::ActiveToggles() const
{
    std::vector<Toggle*> on;
    for (auto* toggle : _members.toggles)
        if (toggle->IsOn() && toggle->IsActiveAndEnabled())
            on.push_back(toggle);
    return on;
}

bool ToggleGroup::AnyTogglesOn() const
{
    return std::any_of(_members.toggles.begin(), _members.toggles.end(), [](Toggle* toggle) { return toggle->IsOn(); });
}

void ToggleGroup::SetAllTogglesOff()
{
    bool allowed = allowSwitchOff;
    allowSwitchOff = true;
    for (auto* toggle : std::vector<Toggle*>(_members.toggles))
        toggle->SetIsOn(false);
    allowSwitchOff = allowed;
}

void ToggleGroup::Register(Toggle* toggle)
{
    if (std::find(_members.toggles.begin(), _members.toggles.end(), toggle) == _members.toggles.end())
        _members.toggles.push_back(toggle);
}

void ToggleGroup::Unregister(Toggle* toggle) { std::erase(_members.toggles, toggle); }

void ToggleGroup::NotifyOn(Toggle* toggle)
{
    // Listeners run inside Set and may register or unregister toggles, so the loop walks a copy.
    // The others raise their event even when this toggle came on without notifying.
    for (auto* other : std::vector<Toggle*>(_members.toggles))
        if (other != toggle && other->IsOn())
            other->Set(false, true);
}

void ToggleGroup::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("allowSwitchOff", allowSwitchOff);
}

}
