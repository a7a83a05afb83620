/*
 * Fills a map with sample markers and reacts to touches on them. OnFirstFrame positions the map,
 * adds players and zones and subscribes to long presses, each of which leads to DropWaypoint. The
 * marker callbacks and the listener hold raw pointers to this component or the map, so OnDestroyed
 * has to detach them. _markers shares ownership of what was added and serves as the list for that
 * removal.
 */
#include "platform/map/MapDemo.h"

#include "platform/map/MapMarker.h"
#include "platform/map/MapView.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Text.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace Platform {
namespace {
// Latitude comes first, so a position with x 13.4 and y 52.5 reads "52.50000, 13.40000".
std::string Coordinates(Vec2 position)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.5f, %.5f", position.y, position.x);
    return text;
}
}

// The map is looked up afresh on each call and may be null, so callers test the result.
MapView* MapDemo::Map() const { return GetViewObject() ? Owner().GetComponentInChildren<MapView>() : nullptr; }

void MapDemo::ShowStatus(const std::string& text)
{
    if (auto* label = statusText.Get())
        label->SetText(text);
}

void MapDemo::OnFirstFrame()
{
    MapView* map = Map();
    if (!map)
        return;
    map->SetPosition(centre);
    map->SetZoom(zoom);
    // About 150 m around the centre at mid latitudes.
    constexpr float spread = 0.0014f;
    for (int i = 0; i < playerCount; ++i) {
        float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(std::max(1, playerCount));
        // The remainder 0, 1 or 2 gives 0.55, 0.775 or 1 times the spread, which staggers
        // neighbours over three distances.
        float distance = spread * (0.55f + 0.45f * static_cast<float>(i % 3) / 2);
        // The factor 0.7 flattens the ring in degrees, because at mid latitudes a degree of
        // longitude covers less ground than one of latitude.
        auto marker = std::make_shared<MapMarker>(Vec2 { centre.x + distance * std::cos(angle), centre.y + distance * 0.7f * std::sin(angle) },
            playerSprite.Get().GetTexture(), MarkerAnchor::Center, 100);
        _markers.push_back(std::move(marker));
    }
    const char* names[] = { "Alpha", "Bravo", "Charlie" };
    for (int i = 0; i < 3; ++i) {
        // The zones lie 0.00084 degrees west of the centre, on its meridian and as far east, with
        // the middle one 0.00035 degrees further south.
        Vec2 at { centre.x + spread * 0.6f * static_cast<float>(i - 1), centre.y - spread * 0.25f * static_cast<float>(i % 2) };
        auto marker = std::make_shared<MapMarker>(at, zoneSprite.Get().GetTexture(), MarkerAnchor::Center, 99);
        marker->label = names[i];
        marker->onClick = [this, name = std::string(names[i])](MapMarker& tapped) {
            ShowStatus("Zone " + name + " at " + Coordinates(tapped.position));
        };
        _markers.push_back(std::move(marker));
    }
    map->Markers().Add(_markers);
    _longPressListener = map->TouchControl().onMapLongPress.AddListener([this] { DropWaypoint(); });
    map->Redraw();
    ShowStatus("Tap a zone, or hold the map to drop a waypoint");
}

void MapDemo::DropWaypoint()
{
    MapView* map = Map();
    // With a second finger down the press belongs to a gesture such as a pinch, so no pin is
    // dropped.
    if (!map || map->TouchControl().FingerCount() > 1)
        return;
    Vec2 at = map->PointerCoordinates();
    auto marker = std::make_shared<MapMarker>(at, waypointSprite.Get().GetTexture(), MarkerAnchor::Bottom, 100);
    marker->scale = 0.5f;
    marker->label = "Waypoint " + std::to_string(++_waypoints);
    // The callbacks receive the marker as an argument; capturing its shared pointer would make it
    // own itself and never be freed.
    marker->onLongPress = [map](MapMarker& pressed) {
        pressed.scale = 0.75f;
        map->TouchControl().SetDraggedMarker(pressed.shared_from_this());
        // Map dragging is switched off so that the finger moves the pin and not the map beneath
        // it.
        map->TouchControl().isMapDrag = false;
        map->Redraw();
    };
    marker->onRelease = [this, map](MapMarker& released) {
        released.scale = 0.5f;
        // The position is read at release, so it includes any drag.
        ShowStatus(released.label + " at " + Coordinates(released.position));
        map->Redraw();
    };
    map->Markers().Add(marker);
    _markers.push_back(marker);
    map->Redraw();
    ShowStatus(marker->label + " at " + Coordinates(at));
}

void MapDemo::OnDestroyed()
{
    MapView* map = Map();
    if (!map)
        return;
    // The listener calls into this component, so it must not outlive it.
    map->TouchControl().onMapLongPress.RemoveListener(_longPressListener);
    for (auto& marker : _markers)
        map->Markers().Remove(marker);
    _markers.clear();
}

void MapDemo::Describe(SettingVisitor& settings)
{
    Component::Describe(settings);
    settings.Field("centre", centre);
    settings.Field("zoom", zoom);
    settings.Field("playerCount", playerCount);
    settings.Asset("playerSprite", playerSprite);
    settings.Asset("zoneSprite", zoneSprite);
    settings.Asset("waypointSprite", waypointSprite);
    settings.Reference("statusText", statusText);
}

}
