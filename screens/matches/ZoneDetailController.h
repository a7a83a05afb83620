#pragma once
// The zone editor ("Layers/ZoneDetailPanel"): a zone's name, kind, capture time,
// radius and position. The position is the centre of the map: the administrator
// pans (or searches for an address) until the spot lies under the marker picture
// that the layout keeps over the map centre; the coordinate labels follow the
// centre every frame. Saving a zone of a match on standby stores a fresh record,
// so a held zone is freed; once the match is under way only the edited fields are
// written.
#include "backend/schema/Match.h"
#include "backend/schema/ZoneType.h"
#include "platform/core/Routine.h"
#include "platform/map/MapView.h"
#include "platform/scene/Object.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/SpriteAsset.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "shell/NavbarLayerController.h"
#include "shell/Spinner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZELK {

class ZoneDetailController final : public NavbarLayerController {
    PLATFORM_COMPONENT(ZoneDetailController)

public:
    static constexpr int startZoom = 17;
    static constexpr const char* saveFailedTitle = "ERROR SAVING ZONE";

    // The map this screen shows; the scene's active map when the layout names none.
    Platform::Ref<Platform::MapView> map;
    Platform::Ref<Spinner> spinner;
    Platform::Ref<Spinner> saveSpinner;
    Platform::Ref<Platform::TextField> searchField;
    Platform::Ref<Platform::TextField> zoneNameField;
    Platform::Ref<Platform::Dropdown> zoneTypeDropdown;
    Platform::Ref<Platform::TextField> captureTimeField;
    Platform::Ref<Platform::TextField> radiusField;
    Platform::Ref<Platform::Text> longitudeText;
    Platform::Ref<Platform::Text> latitudeText;
    Platform::Ref<Platform::Image> markerImage;
    // A marker picture per zone type, indexed by the type's value.
    std::vector<Platform::SpriteAsset> markerTextures;
    Platform::SpriteAsset transparentTexture;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    void FindLocation();
    void OnChangeType(int index);
    void OnClickZoomIn();
    void OnClickZoomOut();
    void OnClickSave();

    const std::optional<Schema::Match::MatchZone>& zone() const { return _zone; }

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnUpdate() override;

private:
    Platform::Routine Initialise();
    void UpdateZoneDetails();
    void ShowMarker(int type);
    void ShowPosition(Platform::Vec2 position);
    bool Saving() const { return saveSpinner && saveSpinner->IsShown(); }
    // The record the form describes; none, with the unreadable fields marked, when
    // a number cannot be read.
    std::optional<Schema::Match::MatchZone> ReadForm();
    bool MatchUnderWay() const;

    std::string _matchId;
    std::string _zoneId;
    std::optional<Schema::Match::MatchZone> _zone;
    // The match the zone belongs to, for the centre of its play area.
    std::shared_ptr<Schema::Match> _match;
    // The kind saved: the stored one until the administrator picks another.
    Schema::ZoneType _type { Schema::ZoneType::CapturePoint };
    bool _ready { false };
    Platform::ListenerId _typeListener { 0 };
};

}
