#pragma once
// A full-screen map with the account header: the map view object and the signed-in
// account's display name. The navigation bar's own start is not run here.
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Text.h"
#include "screens/common/INavOptionScreen.h"
#include "shell/NavbarLayerController.h"

#include <string>

namespace ZELK {

class MapController final : public NavbarLayerController, public INavOptionScreen {
    PLATFORM_COMPONENT(MapController)

public:
    // The object that holds the map.
    Platform::Ref<Platform::ViewObject> map;
    Platform::Ref<Platform::Text> displayName;

    MapController() = default;

    void OnLayerStart(const LayerParameter& args) override;
    void UpdateUserDetails();
    // Opens the map where the organiser was last working.
    void CentreOnLastMatch();
    // Replaces this screen with `layer`, passing "ShowNavbar" = true.
    void OnClickNavOption(const std::string& layer) override;

    void Describe(Platform::SettingVisitor& settings) override;
};

}
