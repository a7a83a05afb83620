/*
 * Runs a sign-in in two stages that meet only through the authentication handler's report. OnLogin
 * sends the credentials, and HandleSignInResult deals with the failures; a success is merely
 * logged there. The report then calls OnSignedIn, which has the profile checked and either enters
 * the console or signs the account out. The report is followed from OnLayerStart to OnLayerEnd, so
 * accounts signed in by a screen above arrive here as well.
 */
#include "screens/account/LoginController.h"

#include "backend/AsyncHelper.h"
#include "backend/FirebaseAuthHandler.h"
#include "platform/backend/Auth.h"
#include "platform/backend/EmailCredential.h"
#include "platform/core/Log.h"
#include "screens/account/AdminAccess.h"
#include "screens/common/ScreenPopups.h"
#include "shell/IOverlayLayer.h"
#include "shell/LayerManager.h"

#include <array>
#include <string_view>

namespace ZELK {
namespace {
bool Valid(const std::string& email, const std::string& password)
{
    return !email.empty() && !password.empty() && email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}
}

void LoginController::Describe(Platform::SettingVisitor& settings)
{
    FadeLayerController::Describe(settings);
    settings.Reference("emailField", emailField);
    settings.Reference("passwordField", passwordField);
    settings.Reference("loginButton", loginButton);
    settings.Reference("spinner", spinner);
    settings.Method("OnLogin", [this] { OnLogin(); });
    settings.Method("OnClickForgotPassword", [this] { OnClickForgotPassword(); });
}

void LoginController::OnCreated()
{
    FadeLayerController::OnCreated();
    auth = &AdminAccess::CurrentAuth();
    for (auto* field : { emailField.Get(), passwordField.Get() })
        if (field)
            field->onValueChanged.AddListener([this](const std::string& text) { ValidateInput(text); });
    if (loginButton)
        loginButton->onClick.AddListener([this] { OnLogin(); });
}

void LoginController::OnDestroyed()
{
    // The registered handler captures a bare this, so it must be removed before the object goes.
    Detach();
    FadeLayerController::OnDestroyed();
}

void LoginController::OnLayerStart(const LayerParameter& args)
{
    FadeLayerController::OnLayerStart(args);
    if (spinner)
        spinner->HideSpinner();
    for (auto* field : { emailField.Get(), passwordField.Get() })
        if (field)
            field->SetText("");
    // Both fields are empty now, so this turns the button off whether or not SetText raised
    // onValueChanged.
    ValidateInput();
    // A second start without an end between would overwrite the id of the first handler, which
    // could then no longer be removed, and one sign-in would be checked twice.
    Detach();
    _signedInHandler = FirebaseAuthHandler::onSignedIn.Add([this] { OnSignedIn(); });
}

void LoginController::OnLayerEnd(const LayerParameter& args)
{
    FadeLayerController::OnLayerEnd(args);
    Detach();
}

// Start, end and destruction all come through here, in varying order. The id goes back to 0 so
// that a removed one is not used again.
void LoginController::Detach()
{
    FirebaseAuthHandler::onSignedIn.Remove(_signedInHandler);
    _signedInHandler = 0;
}

void LoginController::ValidateInput(const std::string&)
{
    if (!loginButton)
        return;
    loginButton->interactable = emailField && passwordField && Valid(emailField->GetText(), passwordField->GetText());
}

void LoginController::OnLogin()
{
    std::string email = emailField ? emailField->GetText() : std::string();
    std::string password = passwordField ? passwordField->GetText() : std::string();
    if (loginButton)
        loginButton->interactable = false;
    if (spinner)
        spinner->ShowSpinner();
    // Fetched again because the handler may have been initialised since OnCreated, in which case
    // its service replaces the one of the app.
    auth = &AdminAccess::CurrentAuth();
    // The request can outlast the screen; the reference lets the continuation notice that and drop
    // the result.
    Platform::Ref<LoginController> self(this);
    AsyncHelper::RunAsyncTask<Platform::AuthUser>(auth->SignInWithCredentialAsync(Platform::EmailCredential::Create(std::move(email), std::move(password))),
        [self](Platform::Task<Platform::AuthUser> task) {
            if (self)
                self->HandleSignInResult(task);
        });
}

// Turns the button on without validating, so the same input can be sent again after a failure.
void LoginController::BackToIdle()
{
    if (spinner)
        spinner->HideSpinner();
    if (loginButton)
        loginButton->interactable = true;
}

// Result is read only once cancellation and failure are ruled out. A success leaves the spinner
// running, because the profile check started by OnSignedIn is still to finish and ends the
// attempt.
void LoginController::HandleSignInResult(const Platform::Task<Platform::AuthUser>& task)
{
    if (task.IsCanceled()) {
        Platform::Log::Error("The e-mail sign-in request was cancelled.");
        BackToIdle();
        return;
    }
    if (task.IsFaulted()) {
        Platform::Log::Error("The e-mail sign-in request failed: " + task.Error().message);
        BackToIdle();
        ScreenPopups::ShowMessage("ERROR LOGGING IN", SignInFailureDescription(task.Error()));
        return;
    }
    const Platform::AuthUser& user = task.Result();
    Platform::Log::Info("User signed in successfully: " + user.displayName + " (" + user.userId + ")");
}

std::string LoginController::SignInFailureDescription(const Platform::TaskError& error)
{
    // The general text stays unless both code and message are present. With a code, a message
    // starting "The password" turns into incorrectCredentials, and one that matches no prefix is
    // shown unchanged; without a code even a filled message is dropped.
    std::string description = ScreenPopups::tryAgain;
    // Only the identity service's own failures carry a code with their message.
    if (!error.code.empty() && !error.message.empty())
        description = error.message;
    // Wrong address and wrong password read the same, whichever the service names.
    constexpr std::array<std::string_view, 3> credentialFailures { "There is no user", "The password", "The supplied auth credential" };
    for (auto prefix : credentialFailures)
        if (description.starts_with(prefix))
            return incorrectCredentials;
    return description;
}

void LoginController::OnSignedIn()
{
    Platform::Log::Info("OnSignedIn");
    Platform::Ref<LoginController> self(this);
    // An empty account id is answered with the denial. Each continuation holds the reference
    // instead of this, since the read may end after the screen is destroyed.
    AdminAccess::CheckProfile(
        AdminAccess::CurrentUserId(),
        [self](const Schema::User& profile) {
            if (self)
                AdminAccess::Enter(profile, *self);
        },
        [self] {
            if (self)
                self->OnAccessDenied();
        },
        [self] {
            // Signed out again so that the next attempt goes through the gate.
            AdminAccess::CurrentAuth().SignOut();
            if (self)
                self->BackToIdle();
            ScreenPopups::ShowMessage("ERROR LOADING PROFILE", "Please check your network connection and try again.");
        });
}

void LoginController::OnAccessDenied()
{
    auth = &AdminAccess::CurrentAuth();
    auth->SignOut();
    // Asked before the popup opens and before the screen goes idle; the sign-out above happens
    // whichever screen is on top.
    if (IsTopScreen())
        ScreenPopups::ShowMessage("ACCESS DENIED", "You are not authorized to access this app.");
    BackToIdle();
}

// Goes down from the top of the stack, passes over overlays and compares the first real screen
// with this one. With sign-in, home and a popup stacked, the popup is skipped, home is found and
// the answer is false. Without a manager, or with overlays alone, it is true.
bool LoginController::IsTopScreen() const
{
    auto* manager = CurrentLayerManager();
    if (!manager)
        return true;
    auto layers = manager->Layers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer)
        if (!dynamic_cast<IOverlayLayer*>(*layer))
            return *layer == this;
    return true;
}

void LoginController::OnClickForgotPassword()
{
    std::string email = emailField ? emailField->GetText() : std::string();
    // Only an empty address is turned away here; any other text goes to the service, whose failure
    // ends in the error popup.
    if (email.empty()) {
        ScreenPopups::ShowMessage("PASSWORD RESET", "Please enter a valid e-mail address.");
        return;
    }
    auto* handler = FirebaseAuthHandler::Instance();
    if (!handler)
        return;
    // The two continuations capture nothing, so they may run after this screen is gone.
    handler->SendPasswordResetRequest(
        email, [] { ScreenPopups::ShowMessage("PASSWORD RESET", "Password reset request sent."); },
        [] { ScreenPopups::ShowMessage("ERROR SENDING PASSWORD RESET", ScreenPopups::tryAgain); });
}

}
