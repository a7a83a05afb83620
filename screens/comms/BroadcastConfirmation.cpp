/*
 * Confirms and sends one message to all members of a match. Ask packs the match id, text and
 * recipients into the SEND callback and raises the question popup. Pressing SEND runs Send, which
 * shows the spinner and starts a single database write. Both outcomes return to one finish
 * handler, which either closes the question and calls onSent or shows an error popup.
 */
#include "screens/comms/BroadcastConfirmation.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "screens/common/ScreenPopups.h"
#include "screens/comms/ChatMessage.h"
#include "shell/PopupOverlayController.h"
#include "shell/Spinner.h"

namespace ZELK {

std::string BroadcastConfirmation::Question(const std::string& matchName, const std::string& text)
{
    return "Send \"" + text + "\" to every player of " + matchName + ", in both teams' chat and as a notification?";
}

std::vector<std::string> BroadcastConfirmation::Recipients(const Schema::Match& match)
{
    std::vector<std::string> ids;
    ids.reserve(match.members.Size());
    for (const auto& [userId, member] : match.members)
        ids.push_back(userId);
    return ids;
}

void BroadcastConfirmation::Ask(const Schema::Match& match, const std::string& text, std::function<void()> onSent)
{
    // With no match id or no text, no popup appears and onSent is never called.
    if (match.id.empty() || text.empty())
        return;
    // The members are those of the moment the administrator asked.
    auto send = [matchId = match.id, recipients = Recipients(match), text, onSent = std::move(onSent)](PopupOverlayController& popup) {
        // The callback owns copies of everything it passes on, because the match and text
        // references may no longer be valid when SEND is pressed.
        Send(popup, matchId, recipients, text, onSent);
    };
    ScreenPopups::Show(PopupContent(title, Question(match.name, text), std::nullopt, false, "", Platform::ContentType::Standard, "SEND",
        std::move(send), "CANCEL", {}));
}

void BroadcastConfirmation::Send(PopupOverlayController& popup, const std::string& matchId, const std::vector<std::string>& recipients,
    const std::string& text, const std::function<void()>& onSent)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    // The busy indicator keeps a second tap from sending twice.
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    Schema::Message message;
    // The shared administrator id, not the user's own: ChatMessage compares against it to choose
    // the row's colour.
    message.userId = ChatMessage::adminUserId;
    if (const auto& user = database->currentUser())
        message.name = user->name;
    message.message = text;
    Platform::Ref<PopupOverlayController> question(&popup);
    // Noted before the write starts, since the same popup object may be showing something else
    // when the answer arrives.
    auto use = popup.CurrentUse();
    auto finish = [question, use, onSent](bool succeeded) {
        if (!question || !question->IsOpenFor(use))
            return;
        if (question->spinner())
            question->spinner()->HideSpinner();
        if (!succeeded) {
            ScreenPopups::Show(PopupContent(failedTitle, ScreenPopups::tryAgain, std::nullopt, false, "", Platform::ContentType::Standard, "OK",
                [](PopupOverlayController& error) { error.Close({ "Close", true }); }, "", {}));
            return;
        }
        // The question is closed before onSent runs, so the caller's code starts with it already
        // dismissed.
        question->Close({ "Update", true });
        if (onSent)
            onSent();
    };
    database->SaveBroadcast(
        matchId, recipients, message, [finish] { finish(true); }, [finish] { finish(false); });
}

}
