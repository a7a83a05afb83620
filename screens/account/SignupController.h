#pragma once
// The account-creation screen ("Layers/SignupPanel"), shown above the sign-in
// screen. It creates the account and moves on to "Layers/HomePanel"; it writes no
// profile and makes no access check of its own: the sign-in screen beneath still
// hears the sign-in and applies the administrators-only gate.
//
// Its fields keep their text between showings.
#include "platform/backend/AuthUser.h"
#include "platform/core/Task.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "shell/FadeLayerController.h"
#include "shell/Spinner.h"

#include <string>

namespace Platform {
class Auth;
}

namespace ZELK {

class SignupController final : public FadeLayerController {
    PLATFORM_COMPONENT(SignupController)

public:
    static constexpr const char* homeLayer = "Layers/HomePanel";

    Platform::Ref<Platform::TextField> emailField;
    Platform::Ref<Platform::TextField> passwordField;
    Platform::Ref<Platform::TextField> confirmPasswordField;
    Platform::Ref<Platform::Button> signupButton;
    Platform::Ref<Spinner> spinner;

    SignupController() = default;

    void OnSignup();
    // Back to the sign-in screen.
    void OnLogin();
    void ValidateInput(const std::string& changed = {});
    // The end of an account-creation request, on the main thread.
    void HandleSignupResult(const Platform::Task<Platform::AuthUser>& task);

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;

private:
    void OnSignedIn();
    void BackToIdle();

    Platform::Auth* auth { nullptr };
};

}
