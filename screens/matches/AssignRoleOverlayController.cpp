/*
 * Lets the user pick a role for one match member and writes it to the database. OnLayerStart
 * copies the match, finds the member through Member and sets the dropdown to the current role;
 * OnClickApply sends the choice. The overlay closes when the write succeeds and stays open with a
 * message when it fails.
 */
#include "screens/matches/AssignRoleOverlayController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "screens/common/ScreenPopups.h"

namespace ZELK {

void AssignRoleOverlayController::Describe(Platform::SettingVisitor& settings)
{
    OverlayLayerController::Describe(settings);
    settings.Reference("spinner", spinner);
    settings.Reference("dropdown", dropdown);
    settings.Reference("playerNameText", playerNameText);
    settings.Method("OnClickApply", [this] { OnClickApply(); });
}

// The pointer leads into match and is valid only while that copy is held.
const Schema::Match::MatchUser* AssignRoleOverlayController::Member() const
{
    return match && !userId.empty() ? match->members.Find(userId) : nullptr;
}

void AssignRoleOverlayController::OnLayerStart(const LayerParameter& args)
{
    OverlayLayerController::OnLayerStart(args);
    // The members change with every update; the overlay keeps what it was opened with.
    const auto* given = args.Find<Schema::Match>("Match");
    match = given ? std::make_shared<Schema::Match>(*given) : nullptr;
    userId = args.Text("UserID").value_or(std::string());
    if (playerNameText)
        playerNameText->SetText(args.Text("PlayerName").value_or(std::string()));
    // A successful apply closes the overlay with the spinner still showing, so the next opening
    // has to hide it.
    if (spinner)
        spinner->HideSpinner();
    const auto* member = Member();
    if (dropdown)
        dropdown->SetValueWithoutNotify(member ? static_cast<int>(member->role) : 0);
}

void AssignRoleOverlayController::OnClickApply()
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!Member() || !database) {
        Close();
        return;
    }
    if (spinner)
        spinner->ShowSpinner();
    auto role = static_cast<Schema::Role>(dropdown ? dropdown->Value() : 0);
    Platform::Ref<AssignRoleOverlayController> self(this);
    database->SetRole(
        match->id, userId, role,
        [self] {
            if (self)
                self->Close();
        },
        [self] {
            if (self && self->spinner)
                self->spinner->HideSpinner();
            // Shown even if the overlay is gone by then, since the write failed all the same.
            ScreenPopups::ShowMessage(failedTitle, ScreenPopups::tryAgain);
        });
}

}
