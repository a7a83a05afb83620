#pragma once
// The start screen ("Layers/SplashPanel"): the first screen of the application and
// the one it returns to after a sign-out. While it shows, it brings up the
// backend's sign-in state and routes to the sign-in screen or, for a restored
// administrator's session, to the match list.
//
// Only the first sign-in report counts: both handlers are detached as soon as
// either runs. Started with "Restart" (after a sign-out) it goes straight to the
// sign-in screen without initialising the backend again.
#include "backend/CallbackList.h"
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "shell/FadeLayerController.h"

#include <string>

namespace ZELK {

class SplashController final : public FadeLayerController {
    PLATFORM_COMPONENT(SplashController)

public:
    static constexpr const char* restartKey = "Restart";
    // The fixed wait before the backend is brought up, whatever delayTime is.
    static constexpr float initialisationDelay = 1.0f;

    // How long the screen stays up before the sign-in screen replaces it.
    float delayTime { 1 };

    SplashController() = default;

    void OnLayerStart(const LayerParameter& args) override;
    void OnSignedIn();
    void OnNotSignedIn();

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnDestroyed() override;

private:
    void Detach();
    void RouteToSignIn();
    Platform::Routine InitializationRoutine();
    Platform::Routine DelayedReplaceLayer(std::string path);

    CallbackList<>::Id _signedInHandler { 0 };
    CallbackList<>::Id _notSignedInHandler { 0 };
};

}
