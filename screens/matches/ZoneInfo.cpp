#include "screens/matches/ZoneInfo.h"

#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"
#include "screens/matches/NumberText.h"

namespace ZELK {

void ZoneInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("deleteButton", deleteButton);
    settings.Reference("zoneName", zoneName);
    settings.Reference("zoneType", zoneType);
    settings.Reference("placement", placement);
    settings.Field("zoneNames", zoneNames);
}

// Looks the button up on first use and keeps it. Before the component has a view object, or if no
// button is found, the result is null and the next call tries again.
Platform::Button* ZoneInfo::button()
{
    if (!_button && GetViewObject())
        _button = GetComponent<Platform::Button>();
    return _button.Get();
}

void ZoneInfo::SetZoneInfo(const std::string& id, const Schema::Match::MatchZone& zone)
{
    Platform::Log::Info(NumberText::Float(zone.longitude) + " " + NumberText::Float(zone.latitude));
    _zoneId = id;
    _zone = zone;
    if (zoneName)
        zoneName->SetText(zone.name);
    auto type = static_cast<int>(zone.type);
    // A kind written by others that this console does not know.
    if (zoneType)
        zoneType->SetText(type >= 0 && type < static_cast<int>(zoneNames.size()) ? zoneNames[type] : unknownType);
    if (placement)
        placement->SetText(zone.IsPlaced() ? "" : notPlaced);
}

}
