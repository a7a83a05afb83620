/*
 * Keeps the list of toggles that have joined a group and, when one turns on, switches off the
 * others that are on.
 */
#include "platform/ui/ToggleGroup.h"

#include "platform/ui/Toggle.h"

#include <algorithm>

namespace Platform {

bool ToggleGroup::AnyTogglesOn() const
{
    return std::any_of(_members.toggles.begin(), _members.toggles.end(), [](Toggle* toggle) { return toggle->IsOn(); });
}

void ToggleGroup::Register(Toggle* toggle)
{
    if (std::find(_members.toggles.begin(), _members.toggles.end(), toggle) == _members.toggles.end())
        _members.toggles.push_back(toggle);
}

void ToggleGroup::Unregister(Toggle* toggle) { std::erase(_members.toggles, toggle); }

void ToggleGroup::NotifyOn(Toggle* toggle)
{
    // Loops over a copy, since Set is asked to notify, and a handler that registers or unregisters
    // a toggle would invalidate iterators into the live list.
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
