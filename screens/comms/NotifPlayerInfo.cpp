/*
 * Fills one member row and keeps its stored selection and its check box equal.
 */
#include "screens/comms/NotifPlayerInfo.h"

#include "screens/common/MemberFreshness.h"

namespace ZELK {

void NotifPlayerInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("playerNameText", playerNameText);
    settings.Reference("lastSeenText", lastSeenText);
    settings.Reference("toggle", toggle);
}

void NotifPlayerInfo::setIsSelected(bool selected)
{
    // Stored even when the row has no check box, so isSelected stays right without one.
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

// For -1 the row reads "no position yet"; from 0 up it reads "seen " and the age as text.
void NotifPlayerInfo::SetLastSeen(std::int64_t secondsBehind)
{
    if (lastSeenText)
        lastSeenText->SetText(secondsBehind < 0 ? std::string("no position yet") : "seen " + MemberFreshness::AgoText(secondsBehind));
}

}
