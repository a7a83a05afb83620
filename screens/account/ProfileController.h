#pragma once
// The administrator's profile screen: the display name of the signed-in backend
// account (not the name in the profile record under "users/"), and a popup to
// change it. The name is read again on every start and every resume, so it follows
// a saved change as soon as the popup closes.
//
// "ShowNavbar" shows or hides the screen's own navigation strip; without the key
// the strip keeps its state.
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Text.h"
#include "screens/common/INavOptionScreen.h"
#include "shell/FadeLayerController.h"

#include <string>

namespace ZELK {

class PopupOverlayController;

class ProfileController final : public FadeLayerController, public INavOptionScreen {
    PLATFORM_COMPONENT(ProfileController)

public:
    static constexpr const char* showNavbarKey = "ShowNavbar";

    Platform::Ref<Platform::Text> displayName;
    // May be absent.
    Platform::Ref<Platform::ViewObject> navbar;

    ProfileController() = default;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;

    void UpdateProfile();
    void OnClickEdit();
    void OnDisplayNameClickOK(PopupOverlayController& popup);
    // Replaces this screen with `layer`, passing "ShowNavbar" = true.
    void OnClickNavOption(const std::string& layer) override;

    void Describe(Platform::SettingVisitor& settings) override;
};

}
