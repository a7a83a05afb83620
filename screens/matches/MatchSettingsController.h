#pragma once
// The rules of one match and the centre of its play area ("Layers/MatchSettingsPanel"),
// pushed by the lobby. The centre saved is the map's centre at the moment of saving;
// the coordinate search moves the map to a typed "latitude, longitude".
#include "backend/schema/Match.h"
#include "platform/map/MapView.h"
#include "platform/scene/Object.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/TextField.h"
#include "shell/NavbarLayerController.h"
#include "shell/Spinner.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZELK {

class MatchSettingsController final : public NavbarLayerController {
    PLATFORM_COMPONENT(MatchSettingsController)

public:
    static constexpr int startZoom = 17;
    static constexpr const char* zonesLayer = "Layers/ZonesPanel";
    static constexpr const char* saveFailedTitle = "ERROR SAVING SETTINGS";

    // The map this screen shows; the scene's active map when the layout names none.
    Platform::Ref<Platform::MapView> map;
    Platform::Ref<Platform::TextField> searchField;
    Platform::Ref<Platform::TextField> matchName;
    Platform::Ref<Platform::TextField> matchLives;
    Platform::Ref<Platform::Dropdown> maxHealsDropdown;
    Platform::Ref<Platform::TextField> droneDuration;
    Platform::Ref<Platform::TextField> healingTime;
    Platform::Ref<Platform::TextField> healingRadius;
    Platform::Ref<Platform::TextField> captureLeadTime;
    Platform::Ref<Spinner> applySpinner;

    void OnLayerStart(const LayerParameter& args) override;

    void FindLocation();
    void OnClickZoomIn();
    void OnClickZoomOut();
    void OnClickZones();
    void OnClickSave();

    const std::shared_ptr<Schema::Match>& match() const { return _match; }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    void LoadDetails();
    void WriteForm(Schema::Match& edited) const;
    bool Saving() const { return applySpinner && applySpinner->IsShown(); }

    std::shared_ptr<Schema::Match> _match;
    std::string _matchId;
};

}
