#pragma once
// The panel of a tapped player on the control centre: name, team, role, state,
// deaths and how long ago it last reported, with a control to centre the map on it.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Match.h"
#include "platform/scene/Object.h"
#include "platform/ui/Text.h"

#include <string>

namespace ZELK {

class PlayerPanel final : public BaseBehaviour {
    PLATFORM_COMPONENT(PlayerPanel)

public:
    Platform::Ref<Platform::Text> nameText;
    // "Team A · Medic · Alive"
    Platform::Ref<Platform::Text> detailText;
    // "Deaths: 2 · Last seen: 12 s ago"
    Platform::Ref<Platform::Text> lastSeenText;

    void SetInfo(const std::string& name, const Schema::Match::MatchUser& member, const std::string& lastSeen);

    static std::string TeamName(Schema::Team team);
    static std::string RoleName(Schema::Role role);

    void Describe(Platform::SettingVisitor& settings) override;
};

}
