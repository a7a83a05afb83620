/*
 * Since SetInfo leaves the chosen state alone, whoever gives a pooled row to another member must
 * also call setIsSelected, which records the choice even when no toggle is bound.
 */
#include "screens/comms/NotifPlayerInfo.h"

namespace ZELK {

void NotifPlayerInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("playerNameText", playerNameText);
    settings.Reference("toggle", toggle);
}

void NotifPlayerInfo::setIsSelected(bool selected)
{
    _isSelected = selected;
    if (toggle)
        toggle->SetIsOnWithoutNotify(selected);
}

void NotifPlayerInfo::SetInfo(const std::string& id, const std::string& name, Schema::Team memberTeam)
{
    _id = id;
    playerName = name;
    team = memberTeam;
    if (playerNameText)
        playerNameText->SetText(playerName);
}

}
