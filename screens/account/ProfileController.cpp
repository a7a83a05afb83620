/*
 * Shows the signed-in account's display name and lets the user change it through a popup. Starting
 * and resuming both read the name afresh into the label. The popup's OK leads to
 * OnDisplayNameClickOK, which saves the name to the account first and, once that has worked, to
 * the database record. One shared pair of handlers ends the attempt: success closes the popup,
 * failure raises an error message.
 */
#include "screens/account/ProfileController.h"

#include "backend/AsyncHelper.h"
#include "backend/FirebaseAuthHandler.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/SignedInName.h"
#include "platform/backend/Auth.h"
#include "platform/core/Log.h"
#include "platform/scene/ViewObject.h"
#include "screens/common/ScreenPopups.h"
#include "shell/LayerManager.h"
#include "shell/PopupOverlayController.h"

namespace ZELK {

void ProfileController::Describe(Platform::SettingVisitor& settings)
{
    FadeLayerController::Describe(settings);
    settings.Reference("displayName", displayName);
    settings.Reference("navbar", navbar);
    settings.Method("OnClickEdit", [this] { OnClickEdit(); });
}

void ProfileController::OnLayerStart(const LayerParameter& args)
{
    FadeLayerController::OnLayerStart(args);
    UpdateProfile();
    // The inner test asks whether a value came back, not what it is, so a stored false still
    // reaches SetActive and hides the strip.
    if (navbar && args.Contains(showNavbarKey))
        if (auto show = args.Get<bool>(showNavbarKey))
            navbar->SetActive(*show);
}

void ProfileController::OnLayerResume(const LayerParameter& args)
{
    FadeLayerController::OnLayerResume(args);
    UpdateProfile();
}

void ProfileController::UpdateProfile()
{
    // An empty name, meaning nobody is signed in, still overwrites the label; only an absent one
    // leaves the old text.
    if (auto name = SignedInDisplayName(); name && displayName)
        displayName->SetText(*name);
}

void ProfileController::OnClickEdit()
{
    // Tested again when OK is pressed, since the screen may be gone by then.
    Platform::Ref<ProfileController> self(this);
    std::string current = displayName ? displayName->GetText() : std::string();
    ScreenPopups::Show(PopupContent("ENTER DISPLAY NAME", "This name will be visible to other players.", current, true, "Display name",
        Platform::ContentType::Standard, "OK",
        [self](PopupOverlayController& popup) {
            if (self)
                self->OnDisplayNameClickOK(popup);
        },
        "", {}));
}

void ProfileController::OnDisplayNameClickOK(PopupOverlayController& popup)
{
    auto* handler = FirebaseAuthHandler::Instance();
    Platform::Auth* auth = handler ? handler->auth() : nullptr;
    // Checked before the spinner is shown, so this early exit has nothing to undo.
    if (!auth) {
        ScreenPopups::ShowMessage("ERROR SAVING DISPLAY NAME", ScreenPopups::tryAgain);
        return;
    }
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    std::string name = popup.inputField() ? popup.inputField()->GetText() : std::string();
    Platform::Ref<ProfileController> self(this);
    Platform::Ref<PopupOverlayController> question(&popup);
    // The answer may come after the popup was closed by the back key, or while its
    // instance shows another popup; it closes only the use that asked.
    auto use = popup.CurrentUse();
    auto user = auth->CurrentUser();
    // Taken before the request starts, so the record renamed later belongs to the user who pressed
    // OK. Empty means no user, which the completion below treats as a failure.
    std::string userId = user ? user->userId : std::string();
    auto failed = [question, use] {
        // Only the spinner depends on the popup still being in the same use; the error message is
        // shown either way.
        if (question && question->IsOpenFor(use) && question->spinner())
            question->spinner()->HideSpinner();
        ScreenPopups::ShowMessage("ERROR SAVING DISPLAY NAME", ScreenPopups::tryAgain);
    };
    auto saved = [self, question, use] {
        if (question && question->IsOpenFor(use))
            question->Close();
        else if (self && self->IsActiveAndEnabled())
            self->UpdateProfile(); // resumed before the name had changed
    };
    // The account and the profile record carry the same name, so that the bar, the
    // players' side and this screen never disagree.
    AsyncHelper::RunAsyncTask(auth->UpdateDisplayNameAsync(name), [name, userId, saved, failed](Platform::Task<> task) {
        Platform::Log::Info(std::string("Task completed: ") + (task.IsCompleted() ? "True" : "False"));
        auto* database = FirebaseDatabaseHandler::Instance();
        if (!task.IsCompletedSuccessfully() || !database || userId.empty()) {
            failed();
            return;
        }
        // The account's success merely starts this second write, whose outcome decides between the
        // two handlers.
        database->RenameCurrentUser(userId, name, saved, failed);
    });
}

void ProfileController::OnClickNavOption(const std::string& layer)
{
    if (auto* manager = CurrentLayerManager())
        manager->ReplaceLayer(layer, { showNavbarKey, true });
}

}
