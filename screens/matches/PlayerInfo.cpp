/*
 * Holds one lobby member's id, name, team and selection, and mirrors the name and the selection in
 * the row's label and background.
 */
#include "screens/matches/PlayerInfo.h"

#include "platform/scene/ViewObject.h"

namespace ZELK {

void PlayerInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("playerNameText", playerNameText);
    settings.Reference("closeButton", closeButton);
    settings.Reference("background", background);
    settings.Field("selectedColor", selectedColor);
}

Platform::Button* PlayerInfo::button()
{
    if (!_button && GetViewObject())
        _button = Owner().GetComponent<Platform::Button>();
    return _button.Get();
}

// The selection is not touched: a row given to another member keeps its colour until setSelected
// is called.
void PlayerInfo::SetInfo(const std::string& userId, const std::string& name, Schema::Team memberTeam)
{
    _id = userId;
    playerName = name;
    team = memberTeam;
    if (playerNameText)
        playerNameText->SetText(playerName);
}

void PlayerInfo::setSelected(bool selected)
{
    _isSelected = selected;
    if (background)
        background->color = selected ? selectedColor : unselectedColor;
}

}
