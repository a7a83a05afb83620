// The control centre's zones: their markers and the zone info panel.
#include "screens/live/ControlCenterController.h"

#include "platform/core/Log.h"
#include "platform/map/MapRenderTexture.h"
#include "platform/map/MapView.h"
#include "platform/scene/ViewObject.h"

namespace ZELK {

namespace {

// Both ends belong to the range: codes 100, 101 and 102 pick the pending neutral marker and fill
// the bar in team A's colour.
constexpr std::int32_t contestedFrom = 100;
constexpr std::int32_t contestedTo = 102;

}

void ControlCenterController::GetZoneMarkers(const Schema::Match& m, const Callback& onComplete, const Callback&)
{
    _zoneMarkers.clear();
    std::size_t index = 0;
    std::size_t entry = 0;
    for (const auto& [key, zone] : m.zones) {
        // A zone nobody has placed yet would sit at (0, 0), far from the field.
        if (!zone.IsPlaced()) {
            ++entry;
            continue;
        }
        Platform::MapMarker& marker = *PooledMarker(_zoneMarkerPool, index);
        marker.position = { zone.longitude, zone.latitude };
        marker.label = zone.name;
        marker.scale = zoneScale;
        marker.drawOrder = zoneDrawOrder;
        marker.anchor = Platform::MarkerAnchor::Center;
        SetTexture(marker, GetZoneMarkerTexture(zone, key));
        // The record is looked up when tapped: markers are rebuilt with every
        // update, so the zone at this entry is the one the marker shows.
        marker.onClick = [this, entry](Platform::MapMarker&) {
            if (!_match || entry >= _match->zones.Size())
                return;
            auto shown = _match;
            const auto& [id, record] = *(shown->zones.begin() + static_cast<std::ptrdiff_t>(entry));
            OnClickZoneMarker(record, id);
        };
        _zoneMarkers.push_back(_zoneMarkerPool[index]);
        ++index;
        ++entry;
    }
    if (!_isActive)
        return;
    if (map)
        map->Markers().Add(_zoneMarkers);
    if (auto* output = mapRenderTexture.Get()) {
        output->SetEnabled(false);
        output->SetEnabled(true);
    }
    SafeInvoke(onComplete);
}

// Spawn points and home bases go by type alone. For other zones the team code decides: 1 and 2 are
// captured, -1 and -2 pending, 100 to 102 contested, and a code outside these, such as 0, keeps
// the neutral picture.
const std::shared_ptr<Platform::Texture>& ControlCenterController::GetZoneMarkerTexture(const MatchZone& zone, const std::string&) const
{
    const Platform::SpriteAsset* picture = &captureNeutralTexture;
    switch (zone.type) {
    case Schema::ZoneType::SpawnPointA:
        picture = &spawnATexture;
        break;
    case Schema::ZoneType::SpawnPointB:
        picture = &spawnBTexture;
        break;
    case Schema::ZoneType::HomeBaseA:
        picture = &baseATexture;
        break;
    case Schema::ZoneType::HomeBaseB:
        picture = &baseBTexture;
        break;
    default:
        if (zone.team == 1)
            picture = &captureATexture;
        else if (zone.team == 2)
            picture = &captureBTexture;
        else if (zone.team == -1)
            picture = &captureAPendingTexture;
        else if (zone.team == -2)
            picture = &captureBPendingTexture;
        else if (zone.team >= contestedFrom && zone.team <= contestedTo)
            picture = &captureNeutralPendingTexture;
        break;
    }
    return picture->Get().GetTexture();
}

void ControlCenterController::OnClickZoneMarker(const MatchZone& zone, const std::string& zoneId)
{
    if (IsShown(newWaypointPanel))
        return;
    // The arguments may live in the record `_zone` is about to replace.
    MatchZone tapped = zone;
    std::string id = zoneId;
    _zone = std::move(tapped);
    _zoneId = std::move(id);
    UpdateZoneStatus(&*_zone, _zoneId);
    SetShown(waypointPanel, false);
    HidePlayerPanel();
    SetShown(zoneInfoPanel, true);
}

Platform::Color ControlCenterController::FillColor(std::int32_t code) const
{
    // A contested zone's bar is team A's colour over team B's background.
    if (code == 1 || code == -1 || (code >= contestedFrom && code <= contestedTo))
        return teamAColor;
    if (code == 2 || code == -2)
        return teamBColor;
    return neutralColor;
}

const char* ControlCenterController::CaptureTeamName(std::int32_t code)
{
    if (code == 1 || code == -1)
        return "Team A";
    if (code == 2 || code == -2)
        return "Team B";
    if (code >= contestedFrom && code <= contestedTo)
        return "Team A and Team B";
    return "";
}

void ControlCenterController::UpdateZoneStatus(const MatchZone* tapped, const std::string& zoneId)
{
    if (!tapped || zoneId.empty())
        return;
    if (zoneNameText)
        zoneNameText->SetText(tapped->name);
    const MatchZone* latest = _match ? _match->zones.Find(zoneId) : nullptr;
    std::int32_t code = 0;
    if (latest) {
        code = latest->team;
        Platform::Log::Info(zoneId + " " + std::to_string(code));
        Platform::Log::Info(std::to_string(latest->lastUpdate));
        if (zoneProgressFill)
            zoneProgressFill->color = FillColor(code);
        if (zoneProgressBG)
            zoneProgressBG->color = code >= contestedFrom ? teamBColor : Platform::Color { 1, 1, 1, 1 };
    }
    std::string status;
    float fill = 0;
    if (latest && code < 0) {
        status = "CAPTURING";
        // A capture that needs no time is complete the moment it starts.
        fill = tapped->captureTime <= 0
            ? 1.0f
            : static_cast<float>(latest->lastUpdate - latest->startTime) / static_cast<float>(tapped->captureTime);
    } else if (latest && code >= 1 && code < contestedFrom) {
        status = "CAPTURED";
        fill = 1;
    } else if (latest && code >= contestedFrom) {
        status = "CONTESTED";
        fill = 0.5f;
    } else if (tapped->type == Schema::ZoneType::HomeBaseA || tapped->type == Schema::ZoneType::HomeBaseB) {
        status = "HOME BASE";
    } else if (tapped->type == Schema::ZoneType::SpawnPointA || tapped->type == Schema::ZoneType::SpawnPointB) {
        status = "SPAWN POINT";
    } else {
        status = "UNOCCUPIED";
    }
    if (zoneCaptureStatusText)
        zoneCaptureStatusText->SetText(status);
    if (zoneCaptureTeamText)
        zoneCaptureTeamText->SetText(latest ? CaptureTeamName(code) : "");
    if (zoneProgressFill)
        zoneProgressFill->SetFillAmount(fill);
}

}
