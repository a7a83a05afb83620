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
    AttachPlayerTap(marker, userId);
}

void ControlCenterController::AttachPlayerTap(Platform::MapMarker& marker, const std::string& userId)
{
    // While a waypoint is placed or edited, touches go through players to the pin.
    if (IsShown(newWaypointPanel)) {
        marker.onClick = nullptr;
        return;
    }
    // A marker shows the same member until the members come or go, which makes
    // every marker again.
    marker.onClick = [this, userId](Platform::MapMarker&) { OnClickPlayerMarker(userId); };
}

void ControlCenterController::ShowWaypointForm(bool shown)
{
    SetShown(newWaypointPanel, shown);
    for (std::size_t i = 0; i < _playerMarkers.size() && i < _playerMarkerIds.size(); ++i)
        AttachPlayerTap(*_playerMarkers[i], _playerMarkerIds[i]);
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
    for (std::size_t i = 0; i < _playerMarkers.size() && i < _playerMarkerIds.size(); ++i)
        _playerMarkers[i]->label = _namesShown ? _names.NameOf(_playerMarkerIds[i]) : std::string();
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
