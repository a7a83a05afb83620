#pragma once
// One member row of the notification composer: the member's name and a check box
// that says whether the member is chosen.
#include "backend/BaseBehaviour.h"
#include "backend/schema/Team.h"
#include "platform/scene/Object.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

#include <cstdint>
#include <string>

namespace ZELK {

class NotifPlayerInfo final : public BaseBehaviour {
    PLATFORM_COMPONENT(NotifPlayerInfo)

public:
    std::string playerName;
    Platform::Ref<Platform::Text> playerNameText;
    // How long ago the member last reported, against the newest report of the match.
    Platform::Ref<Platform::Text> lastSeenText;
    Platform::Ref<Platform::Toggle> toggle;
    Schema::Team team { Schema::Team::Unassigned };

    const std::string& id() const { return _id; }
    bool isSelected() const { return _isSelected; }
    // Keeps the check box in step without raising its change event.
    void setIsSelected(bool selected);

    void SetInfo(const std::string& id, const std::string& name, Schema::Team memberTeam);
    // Seconds behind the newest report of the match; below 0 for a member that never
    // reported its position.
    void SetLastSeen(std::int64_t secondsBehind);

    void Describe(Platform::SettingVisitor& settings) override;

private:
    std::string _id;
    bool _isSelected { false };
};

}
