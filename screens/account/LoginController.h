#pragma once
// The sign-in screen ("Layers/LoginPanel"): e-mail and password, a password-reset
// request, and the administrators-only gate. It is the only way into the console:
// an account whose profile is not of type Admin is signed out again at once.
//
// While the screen is on the stack (also under the sign-up screen) it follows the
// sign-in report, so every account signed in from here or from above goes through
// the gate. One attempt: idle (the button follows the input) → signing in (button
// off, indicator on) → back to idle on a cancel, a failure or a refusal, or on to
// the profile, the layer set "Main" and the match list.
//
// An account refused while another screen covers this one (a new account on the
// home panel after a sign-up) is signed out without the "ACCESS DENIED" popup: the
// covering screen already says what happens next.
#include "backend/CallbackList.h"
#include "platform/backend/AuthUser.h"
#include "platform/core/Task.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "shell/FadeLayerController.h"
#include "shell/Spinner.h"

#include <string>

namespace Platform {
class Auth;
}

namespace ZELK {

class LoginController final : public FadeLayerController {
    PLATFORM_COMPONENT(LoginController)

public:
    static constexpr const char* incorrectCredentials = "The e-mail or password is incorrect.";

    Platform::Ref<Platform::TextField> emailField;
    Platform::Ref<Platform::TextField> passwordField;
    Platform::Ref<Platform::Button> loginButton;
    Platform::Ref<Spinner> spinner;

    LoginController() = default;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    void OnLogin();
    void OnClickForgotPassword();
    void ValidateInput(const std::string& changed = {});
    void OnSignedIn();
    void OnAccessDenied();
    // The end of a sign-in request, on the main thread.
    void HandleSignInResult(const Platform::Task<Platform::AuthUser>& task);

    // What the popup of a failed sign-in says: the identity service's message, with
    // the wrong-account and wrong-password messages replaced by one neutral text,
    // or "Please try again." when the failure carries no message of the service.
    static std::string SignInFailureDescription(const Platform::TaskError& error);

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void BackToIdle();
    void Detach();
    // No screen lies above this one; overlays may.
    bool IsTopScreen() const;

    Platform::Auth* auth { nullptr };
    CallbackList<>::Id _signedInHandler { 0 };
};

}
