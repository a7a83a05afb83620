#pragma once
// One row of the zone list: a zone's name and kind, the row's own button that
// opens it and a delete button.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Match.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <string>
#include <vector>

namespace ZELK {

class ZoneInfo final : public BaseBehaviour {
    PLATFORM_COMPONENT(ZoneInfo)

public:
    static constexpr const char* unknownType = "Unknown";
    static constexpr const char* notPlaced = "not placed yet";

    Platform::Ref<Platform::Button> deleteButton;
    Platform::Ref<Platform::Text> zoneName;
    Platform::Ref<Platform::Text> zoneType;
    // Marks a zone that has no position yet.
    Platform::Ref<Platform::Text> placement;
    // A display name per zone type, indexed by the type's value.
    std::vector<std::string> zoneNames;

    const std::string& zoneId() const { return _zoneId; }
    const Schema::Match::MatchZone& zone() const { return _zone; }
    // The row's own button, taken from the row object.
    Platform::Button* button();

    void SetZoneInfo(const std::string& id, const Schema::Match::MatchZone& zone);

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override { button(); }

private:
    std::string _zoneId;
    Schema::Match::MatchZone _zone;
    Platform::Ref<Platform::Button> _button;
};

}
