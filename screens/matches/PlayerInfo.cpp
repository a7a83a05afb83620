/*
 * Shows one member in a row and keeps the values behind it, so that the name can be rebuilt
 * whenever the id suffix is switched on or off.
 */
#include "screens/matches/PlayerInfo.h"

#include "platform/scene/ViewObject.h"

namespace ZELK {

void PlayerInfo::Describe(Platform::SettingVisitor& settings)
{
    BaseBehaviour::Describe(settings);
    settings.Reference("playerNameText", playerNameText);
    settings.Reference("roleText", roleText);
    settings.Field("roleNames", roleNames);
    settings.Reference("closeButton", closeButton);
    settings.Reference("background", background);
    settings.Field("selectedColor", selectedColor);
}

// Looked up on first use and then kept; null while there is no row object or it has no button.
Platform::Button* PlayerInfo::button()
{
    if (!_button && GetViewObject())
        _button = Owner().GetComponent<Platform::Button>();
    return _button.Get();
}

void PlayerInfo::SetInfo(const std::string& userId, const std::string& name, Schema::Team memberTeam)
{
    _id = userId;
    playerName = name;
    team = memberTeam;
    if (playerNameText)
        playerNameText->SetText(ShownName());
}

void PlayerInfo::SetRole(Schema::Role role)
{
    // A role without a name shows its number: with three names, role 5 reads "5".
    auto index = static_cast<int>(role);
    if (roleText)
        roleText->SetText(index >= 0 && index < static_cast<int>(roleNames.size()) ? roleNames[index] : std::to_string(index));
}

void PlayerInfo::ShowIdSuffix(bool shown)
{
    if (shown == _idSuffixShown)
        return;
    _idSuffixShown = shown;
    if (playerNameText)
        playerNameText->SetText(ShownName());
}

std::string PlayerInfo::ShownName() const
{
    constexpr std::size_t suffixLength = 4;
    if (!_idSuffixShown)
        return playerName;
    // Id "abcdef12" turns "Ann" into "Ann #ef12"; an id of four characters or fewer is shown
    // whole.
    return playerName + " #" + (_id.size() > suffixLength ? _id.substr(_id.size() - suffixLength) : _id);
}

void PlayerInfo::setSelected(bool selected)
{
    _isSelected = selected;
    if (background)
        background->color = selected ? selectedColor : unselectedColor;
}

}
