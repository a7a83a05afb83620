#pragma once
// The screen after a successful sign-up ("Layers/HomePanel"): it tells the new
// user that the account exists and that an administrator must grant it access,
// and leads back to the sign-in screen beneath it.
#include "platform/scene/Object.h"
#include "shell/FadeLayerController.h"

namespace ZELK {

class HomeController final : public FadeLayerController {
    PLATFORM_COMPONENT(HomeController)

public:
    void Describe(Platform::SettingVisitor& settings) override;
    // Back to the sign-in screen.
    void OnClickLogin() { GoBack(); }
};

}
