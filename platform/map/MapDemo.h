#pragma once
// A demonstration of the map for scripted runs and trying the component out: on
// its first frame it centres the map it finds (on its object or below it), puts a
// ring of player markers and a few labelled zones around the centre, and shows in
// a label what was tapped. A long press on the map drops a waypoint pin there; a
// long press on a pin picks it up to drag it.
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/ui/Event.h"
#include "platform/ui/SpriteAsset.h"
#include "platform/ui/Text.h"

#include <memory>
#include <vector>

namespace Platform {

class MapMarker;
class MapView;

class MapDemo final : public Component {
    PLATFORM_COMPONENT(MapDemo)

public:
    Vec2 centre {};
    int zoom { 17 };
    int playerCount { 24 };
    SpriteAsset playerSprite;
    SpriteAsset zoneSprite;
    SpriteAsset waypointSprite;
    Ref<Text> statusText;

    MapView* Map() const;
    // The markers put on the map, in the order added.
    const std::vector<std::shared_ptr<MapMarker>>& Markers() const { return _markers; }

    void Describe(SettingVisitor& settings) override;

protected:
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void ShowStatus(const std::string& text);
    void DropWaypoint();

    std::vector<std::shared_ptr<MapMarker>> _markers;
    ListenerId _longPressListener { 0 };
    int _waypoints { 0 };
};

}
