// The control centre's players: how a marker tells an old position, the names
// under the markers, and the panel of a tapped player.
#include "screens/live/ControlCenterController.h"

#include "platform/map/MapView.h"
#include "platform/scene/ViewObject.h"

namespace ZELK {

void ControlCenterController::StylePlayerMarker(Platform::MapMarker& marker, const std::string& userId, const MatchUser& member)
{
    Freshness freshness = _freshness.Of(member);
    auto team = static_cast<std::size_t>(member.team);
    bool outlined = freshness == Freshness::Lost && member.team >= Schema::Team::Unassigned && team < outlinePlayerTextures.size();
    SetTexture(marker, outlined ? outlinePlayerTextures[team].Get().GetTexture() : GetPlayerTexture(member));
    marker.opacity = freshness == Freshness::Stale ? staleOpacity : 1;
    const auto& badge = freshness == Freshness::Current ? nullptr : staleBadgeTexture.Get().GetTexture();
    if (marker.badge != badge)
        marker.badge = badge;
    if (_namesShown)
        marker.label = _names.NameOf(userId);
    else if (!marker.label.empty())
        marker.label.clear();
}

void ControlCenterController::AttachPlayerTap(Platform::MapMarker& marker, std::size_t index)
{
    // While a waypoint is placed or edited, touches go through players to the pin.
    if (IsShown(newWaypointPanel)) {
        marker.onClick = nullptr;
        return;
    }
    // The pooled marker at an index always shows the member at that index, so its
    // handler is made once and looks the member up when tapped.
    if (!marker.onClick)
        marker.onClick = [this, index](Platform::MapMarker&) {
            if (!_match || index >= _match->members.Size())
                return;
            auto shown = _match;
            OnClickPlayerMarker((shown->members.begin() + static_cast<std::ptrdiff_t>(index))->first);
        };
}

void ControlCenterController::ShowWaypointForm(bool shown)
{
    SetShown(newWaypointPanel, shown);
    for (std::size_t i = 0; i < _playerMarkers.size(); ++i)
        AttachPlayerTap(*_playerMarkers[i], i);
}

void ControlCenterController::OnNamesToggled(bool shown)
{
    _namesShown = shown;
    if (shown && _match)
        _names.Request(*_match);
    ShowPlayerNames();
}

void ControlCenterController::ShowPlayerNames()
{
    if (_match) {
        std::size_t index = 0;
        for (const auto& [id, member] : _match->members)
            if (index < _playerMarkers.size())
                StylePlayerMarker(*_playerMarkers[index++], id, member);
    }
    Redraw();
}

void ControlCenterController::OnClickPlayerMarker(const std::string& userId)
{
    if (IsShown(newWaypointPanel) || !playerPanel || !_match)
        return;
    std::string id = userId;
    _playerId = std::move(id);
    _names.Request(*_match);
    SetShown(zoneInfoPanel, false);
    SetShown(waypointPanel, false);
    playerPanel->Owner().SetActive(true);
    UpdatePlayerPanel();
}

void ControlCenterController::UpdatePlayerPanel()
{
    if (_playerId.empty() || !playerPanel)
        return;
    const MatchUser* member = _match ? _match->members.Find(_playerId) : nullptr;
    if (!member) {
        // The member left the match: there is nobody to show.
        HidePlayerPanel();
        return;
    }
    std::string name = _names.NameOf(_playerId);
    playerPanel->SetInfo(name.empty() ? std::string("…") : name, *member, _freshness.LastSeen(*member));
}

void ControlCenterController::HidePlayerPanel()
{
    if (playerPanel)
        playerPanel->Owner().SetActive(false);
    _playerId.clear();
}

void ControlCenterController::OnClickCentreOnPlayer()
{
    const MatchUser* member = _match && !_playerId.empty() ? _match->members.Find(_playerId) : nullptr;
    if (member)
        GlideTo({ member->longitude, member->latitude });
}

}
