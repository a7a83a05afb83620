/*
 * Creates an account from an address and a password typed twice, then makes way for the home
 * screen. Each edit runs ValidateInput, which alone decides from the input whether the button is
 * active; OnSignup sends the request and HandleSignupResult takes the outcome. The sign-in screen
 * beneath still follows the sign-in report, so the profile check of the new account happens there
 * and not here.
 */
#include "screens/account/SignupController.h"

#include "backend/AsyncHelper.h"
#include "platform/backend/Auth.h"
#include "platform/core/Log.h"
#include "screens/account/AdminAccess.h"
#include "screens/common/ScreenPopups.h"

namespace ZELK {

void SignupController::Describe(Platform::SettingVisitor& settings)
{
    FadeLayerController::Describe(settings);
    settings.Reference("emailField", emailField);
    settings.Reference("passwordField", passwordField);
    settings.Reference("confirmPasswordField", confirmPasswordField);
    settings.Reference("signupButton", signupButton);
    settings.Reference("spinner", spinner);
    settings.Method("OnSignup", [this] { OnSignup(); });
    settings.Method("OnLogin", [this] { OnLogin(); });
}

void SignupController::OnCreated()
{
    FadeLayerController::OnCreated();
    auth = &AdminAccess::CurrentAuth();
    for (auto* field : { emailField.Get(), passwordField.Get(), confirmPasswordField.Get() })
        if (field)
            field->onValueChanged.AddListener([this](const std::string& text) { ValidateInput(text); });
    if (signupButton)
        signupButton->onClick.AddListener([this] { OnSignup(); });
    // Sets the button's first state, since no field has reported a change yet.
    ValidateInput();
}

void SignupController::ValidateInput(const std::string&)
{
    if (!signupButton)
        return;
    // With a field absent the two passwords cannot be compared, so the button stays off.
    if (!emailField || !passwordField || !confirmPasswordField) {
        signupButton->interactable = false;
        return;
    }
    const std::string& email = emailField->GetText();
    const std::string& password = passwordField->GetText();
    const std::string& confirmation = confirmPasswordField->GetText();
    signupButton->interactable = !email.empty() && !password.empty() && !confirmation.empty() && password == confirmation
        && email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

void SignupController::OnSignup()
{
    // The confirmation is not read again: the button is active only while it equals the password.
    std::string email = emailField ? emailField->GetText() : std::string();
    std::string password = passwordField ? passwordField->GetText() : std::string();
    if (signupButton)
        signupButton->interactable = false;
    if (spinner)
        spinner->ShowSpinner();
    // Fetched anew in case the handler was initialised after OnCreated.
    auth = &AdminAccess::CurrentAuth();
    Platform::Ref<SignupController> self(this);
    AsyncHelper::RunAsyncTask<Platform::AuthUser>(auth->CreateUserWithEmailAndPasswordAsync(std::move(email), std::move(password)),
        [self](Platform::Task<Platform::AuthUser> task) {
            if (self)
                self->HandleSignupResult(task);
        });
}

void SignupController::OnLogin() { GoBack(); }

// Ends a cancelled or failed attempt and keeps the fields, so the user can correct or resend them.
void SignupController::BackToIdle()
{
    if (spinner)
        spinner->HideSpinner();
    if (signupButton)
        signupButton->interactable = true;
}

void SignupController::HandleSignupResult(const Platform::Task<Platform::AuthUser>& task)
{
    if (task.IsCanceled()) {
        Platform::Log::Error("The account creation request was cancelled.");
        BackToIdle();
        return;
    }
    if (task.IsFaulted()) {
        Platform::Log::Error("The account creation request failed: " + task.Error().message);
        BackToIdle();
        // An empty description would leave the popup showing the text of its last use.
        const std::string& message = task.Error().message;
        ScreenPopups::ShowMessage("ERROR LOGGING IN", message.empty() ? ScreenPopups::tryAgain : message);
        return;
    }
    // Reached only when the task was neither cancelled nor faulted. The spinner stays on and the
    // button is not turned back on, as this screen is about to be replaced.
    const Platform::AuthUser& user = task.Result();
    Platform::Log::Info("Firebase user created successfully: " + user.displayName + " (" + user.userId + ")");
    OnSignedIn();
}

void SignupController::OnSignedIn()
{
    Platform::Log::Info("OnSignedIn");
    // Replacing instead of stacking leaves the sign-in screen directly beneath the home screen,
    // which is where its GoBack leads.
    ReplaceWhenOnTop(homeLayer);
}

}
