/*
 * Lets the administrator pick members of the live match and send them a notification. Each match
 * update starts a new listing: one profile lookup per member, whose answers fill pooled rows
 * through OnUser and are counted by OnAnswered. Lookup callbacks carry the listing's generation
 * and are ignored once it has changed. Row check boxes and team toggles both edit
 * _selectedUserIds, and Validate derives the buttons from that list, the fields and the match. A
 * successful send shows a notice and then closes the layer; a failed one leaves it open.
 */
#include "screens/comms/SendNotificationOverlayController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/Notification.h"
#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "screens/common/RowTemplate.h"
#include "screens/common/ScreenPopups.h"
#include "screens/comms/BroadcastConfirmation.h"
#include "screens/comms/ChatMessage.h"
#include "shell/LayerTemplates.h"

#include <algorithm>

namespace ZELK {

using Schema::Team;

void SendNotificationOverlayController::Describe(Platform::SettingVisitor& settings)
{
    OverlayLayerController::Describe(settings);
    settings.Reference("matchDropdown", matchDropdown);
    settings.Reference("titleField", titleField);
    settings.Reference("bodyField", bodyField);
    settings.Reference("teamAToggle", teamAToggle);
    settings.Reference("teamBToggle", teamBToggle);
    settings.Reference("teamAList", teamAList);
    settings.Reference("teamBList", teamBList);
    settings.Field("playerInfoTemplate", playerInfoTemplate);
    settings.Reference("sendButton", sendButton);
    settings.Reference("allPlayersButton", allPlayersButton);
    settings.Reference("spinner", spinner);
    settings.Reference("noMatchNotice", noMatchNotice);
    settings.Reference("sentNotice", sentNotice);
    settings.Reference("sentNoticeText", sentNoticeText);
    settings.Field("sentNoticeTime", sentNoticeTime);
    settings.Method("OnClickSend", [this] { OnClickSend(); });
    settings.Method("OnClickAllPlayers", [this] { OnClickAllPlayers(); });
}

// Listeners are attached first, so the resets that follow pass through the same handlers as the
// user's own changes. Fields are emptied last, after the new listing has begun.
void SendNotificationOverlayController::OnLayerStart(const LayerParameter& args)
{
    OverlayLayerController::OnLayerStart(args);
    if (sentNotice)
        sentNotice->SetActive(false);
    Platform::Ref<SendNotificationOverlayController> self(this);
    if (matchDropdown)
        _dropdownListener = matchDropdown->onValueChanged.AddListener([self](int index) {
            if (self)
                self->OnChangeMatch(index);
        });
    if (teamAToggle)
        _teamAToggleListener = teamAToggle->onValueChanged.AddListener([self](bool on) {
            if (self)
                self->ToggleList(self->teamAToggle.Get(), self->Content(self->teamAList), on);
        });
    if (teamBToggle)
        _teamBToggleListener = teamBToggle->onValueChanged.AddListener([self](bool on) {
            if (self)
                self->ToggleList(self->teamBToggle.Get(), self->Content(self->teamBList), on);
        });
    auto validate = [self](const std::string&) {
        if (self)
            self->Validate();
    };
    if (titleField)
        _titleListener = titleField->onValueChanged.AddListener(validate);
    if (bodyField)
        _bodyListener = bodyField->onValueChanged.AddListener(validate);
    Validate();

    if (teamAToggle)
        teamAToggle->SetIsOn(false);
    if (teamBToggle)
        teamBToggle->SetIsOn(false);
    for (auto& row : _playerInfoCache)
        if (row)
            row->setIsSelected(false);
    OnChangeMatch(0);
    if (titleField)
        titleField->SetText("");
    if (bodyField)
        bodyField->SetText("");
}

void SendNotificationOverlayController::OnLayerEnd(const LayerParameter& args)
{
    OverlayLayerController::OnLayerEnd(args);
    if (matchDropdown)
        matchDropdown->onValueChanged.RemoveListener(_dropdownListener);
    if (teamAToggle)
        teamAToggle->onValueChanged.RemoveListener(_teamAToggleListener);
    if (teamBToggle)
        teamBToggle->onValueChanged.RemoveListener(_teamBToggleListener);
    if (titleField)
        titleField->onValueChanged.RemoveListener(_titleListener);
    if (bodyField)
        bodyField->onValueChanged.RemoveListener(_bodyListener);
    // Answers still on their way belong to a listing nobody sees any more.
    ++_listing.generation;
}

// The index is ignored and the database's current match is taken. Without a database the match is
// null and the layer shows its state for no match.
void SendNotificationOverlayController::OnChangeMatch(int)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    OnMatchUpdate(database ? database->currentMatch : nullptr);
}

void SendNotificationOverlayController::OnMatchUpdate(const std::shared_ptr<Schema::Match>& match)
{
    _currentMatch = match;
    // Measured before the lookups start, because OnUser reads each member's age from it.
    if (HasMatch())
        _freshness.Measure(*_currentMatch);
    std::size_t members = HasMatch() ? _currentMatch->members.Size() : 0;
    // Replaced before any lookup goes out, so even an answer given at once is counted against this
    // listing. For 12 members both counters start at 0 and the listing is complete at 12 answers.
    _listing = { _listing.generation + 1, 0, 0, members };
    Platform::Log::Info("OnMatchUpdate " + std::to_string(members));
    ShowMatchName();
    if (noMatchNotice)
        noMatchNotice->SetActive(!HasMatch());
    // Switching a team off also unticks its visible rows through ToggleList. Rows picked one by
    // one under a toggle that was already off are covered by the clearing of the list below.
    if (teamAToggle)
        teamAToggle->SetIsOn(false);
    if (teamBToggle)
        teamBToggle->SetIsOn(false);
    // A selection of an earlier listing must never reach this one's send.
    _selectedUserIds.clear();
    Validate();
    // With no members no answer will ever arrive, so OnAnswered would not get to hide the rows of
    // the previous listing.
    if (members == 0) {
        HideRowsFrom(0);
        return;
    }
    auto* database = FirebaseDatabaseHandler::Instance();
    Platform::Ref<SendNotificationOverlayController> self(this);
    int generation = _listing.generation;
    // Rows are filled in the order the answers come, not in member order. Id and team are copied
    // because the callbacks may outlast this loop. Either callback, profile or failure, leads to
    // OnAnswered.
    for (const auto& [userId, member] : _currentMatch->members) {
        std::string id = userId;
        Team team = member.team;
        database->profiles().Get(
            id,
            [self, generation, id, team](std::optional<Schema::User> user) {
                if (self && self->_listing.generation == generation)
                    self->OnUser(id, team, user);
            },
            [self, generation] {
                if (self && self->_listing.generation == generation)
                    self->OnAnswered();
            });
    }
}

void SendNotificationOverlayController::OnUser(const std::string& userId, Team team, const std::optional<Schema::User>& user)
{
    std::size_t index = _listing.filled;
    bool cached = index < _playerInfoCache.size();
    Platform::Log::Info(std::string(cached ? "cache playerInfo " : "new playerInfo ") + std::to_string(index));
    NotifPlayerInfo* row = RowAt(index);
    // Without a row the answer still counts, or the listing would never complete; the filled count
    // stays, so the next member tries the same index.
    if (!row) {
        OnAnswered();
        return;
    }
    // A member without a profile or with an empty name is still listed and can be chosen.
    std::string name = user && !user->name.empty() ? user->name : ChatMessage::unknownPlayer;
    row->SetInfo(userId, name, team);
    const auto* member = HasMatch() ? _currentMatch->members.Find(userId) : nullptr;
    // A member not found in the match gets -1, which the row shows as having no position yet.
    row->SetLastSeen(member ? _freshness.SecondsBehind(*member) : -1);
    // A member on neither team has no list to go to. The row is used up and filled but stays
    // hidden, and ToggleList passes over it for that reason.
    Platform::ViewObject* content = team == Team::B ? Content(teamBList) : team == Team::A ? Content(teamAList)
                                                                                           : nullptr;
    if (content && row->Owner().Parent() != content)
        row->Owner().SetParent(content);
    // A reused row may still be ticked from an earlier listing. This raises no event, so the
    // listener it still has is not run.
    row->setIsSelected(false);
    row->Owner().SetActive(content != nullptr);
    if (row->toggle) {
        // A reused row keeps its earlier listener; without this, each reuse would add one more and
        // a single click would be handled several times.
        row->toggle->onValueChanged.RemoveAllListeners();
        Platform::Ref<SendNotificationOverlayController> self(this);
        Platform::Ref<NotifPlayerInfo> shown(row);
        row->toggle->onValueChanged.AddListener([self, shown](bool on) {
            if (self && shown)
                self->OnClickPlayerInfo(*shown, on, true);
        });
    }
    // Must come before OnAnswered, which hides from this count on. With three members, the last
    // answer raises it to 3 and hides from index 3; the other way round, index 2, the row just
    // filled, would vanish.
    ++_listing.filled;
    OnAnswered();
}

// Counts profiles, failures and missing rows alike. With 5 members, one failed lookup and 7 pooled
// rows, 4 are filled, and the fifth answer hides indexes 4 to 6.
void SendNotificationOverlayController::OnAnswered()
{
    ++_listing.answered;
    // Rows past the last one filled would still show an earlier listing's members.
    if (_listing.answered == _listing.members)
        HideRowsFrom(_listing.filled);
}

// Does not show the row: OnUser decides that by team. A new row starts under team A's list and is
// moved there if needed.
NotifPlayerInfo* SendNotificationOverlayController::RowAt(std::size_t index)
{
    if (index < _playerInfoCache.size())
        return _playerInfoCache[index].Get();
    auto* row = InstantiateRow<NotifPlayerInfo>(GetScene(), playerInfoTemplate, Content(teamAList));
    if (!row)
        return nullptr;
    _playerInfoCache.emplace_back(row);
    return row;
}

void SendNotificationOverlayController::HideRowsFrom(std::size_t index)
{
    for (std::size_t i = index; i < _playerInfoCache.size(); ++i)
        if (auto* row = _playerInfoCache[i].Get())
            row->Owner().SetActive(false);
}

void SendNotificationOverlayController::ShowMatchName()
{
    if (!matchDropdown)
        return;
    matchDropdown->options.clear();
    if (HasMatch())
        matchDropdown->options.push_back(_currentMatch->name);
    // Without notify, as the listener would call OnChangeMatch and start the listing over.
    matchDropdown->SetValueWithoutNotify(0);
    matchDropdown->RefreshShownValue();
}

// The search keeps each id in the list at most once, so ticking a whole team does not add a member
// picked before a second time. ToggleList passes false for validate and checks once at the end.
void SendNotificationOverlayController::OnClickPlayerInfo(NotifPlayerInfo& row, bool enabled, bool validate)
{
    row.setIsSelected(enabled);
    auto found = std::find(_selectedUserIds.begin(), _selectedUserIds.end(), row.id());
    if (enabled && found == _selectedUserIds.end())
        _selectedUserIds.push_back(row.id());
    else if (!enabled && found != _selectedUserIds.end())
        _selectedUserIds.erase(found);
    if (validate)
        Validate();
}

// Applies one state to every visible member row of a list. Both the team toggle and the rows are
// set without events, so neither this method nor the rows' own listeners run again because of it.
void SendNotificationOverlayController::ToggleList(Platform::Toggle* toggle, Platform::ViewObject* content, bool enabled)
{
    if (toggle)
        toggle->SetIsOnWithoutNotify(enabled);
    if (content)
        for (auto& child : content->Children())
            if (child->ActiveSelf())
                if (auto* row = child->GetComponent<NotifPlayerInfo>())
                    OnClickPlayerInfo(*row, enabled, false);
    Validate();
}

// Sending to all needs only a body and a match. The normal send also needs a title and at least
// one chosen member, so a body alone enables just the button for all players.
void SendNotificationOverlayController::Validate()
{
    bool hasBody = bodyField && !bodyField->GetText().empty();
    if (allPlayersButton)
        allPlayersButton->interactable = hasBody && HasMatch();
    if (!sendButton)
        return;
    bool hasTitle = titleField && !titleField->GetText().empty();
    sendButton->interactable = hasTitle && hasBody && !_selectedUserIds.empty() && HasMatch();
}

void SendNotificationOverlayController::OnClickAllPlayers()
{
    // The spinner doubles as the sign that a send is under way and blocks this button as well.
    bool busy = spinner && spinner->IsShown();
    if (busy || !allPlayersButton || !allPlayersButton->IsInteractable() || !bodyField || !HasMatch())
        return;
    Platform::Ref<SendNotificationOverlayController> self(this);
    BroadcastConfirmation::Ask(*_currentMatch, bodyField->GetText(), [self] {
        if (self)
            self->Close();
    });
}

void SendNotificationOverlayController::OnClickSend()
{
    bool busy = spinner && spinner->IsShown();
    if (busy || !sendButton || !sendButton->IsInteractable() || !HasMatch())
        return;
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    // Shown before the write, so a second click is turned away and a failure reported at once can
    // still hide it again.
    if (spinner)
        spinner->ShowSpinner();
    Schema::Notification notification;
    notification.title = titleField->GetText();
    notification.body = bodyField->GetText();
    Platform::Ref<SendNotificationOverlayController> self(this);
    // The number of recipients is copied now, so the notice names how many were sent to even if
    // the selection changes before the answer.
    database->SaveNotification(
        _currentMatch->id, _selectedUserIds, notification,
        [self, recipients = _selectedUserIds.size()] {
            if (self)
                self->OnSent(recipients);
        },
        [self] {
            if (self)
                self->OnSendFailed();
        });
}

void SendNotificationOverlayController::OnSent(std::size_t recipients)
{
    if (spinner)
        spinner->HideSpinner();
    // Nothing is sent twice while the notice shows.
    if (sendButton)
        sendButton->interactable = false;
    // Gives "Sent to 1 player" for one and "Sent to 3 players" for three.
    if (sentNoticeText)
        sentNoticeText->SetText("Sent to " + std::to_string(recipients) + (recipients == 1 ? " player" : " players"));
    if (sentNotice)
        sentNotice->SetActive(true);
    StartRoutine(CloseAfterSentNotice());
}

// Runs as a routine, so the notice stays visible for sentNoticeTime seconds without blocking the
// screen.
Platform::Routine SendNotificationOverlayController::CloseAfterSentNotice()
{
    co_await Platform::WaitSeconds { sentNoticeTime };
    Close();
}

// Hiding the spinner lets OnClickSend through again. Title, body and selection are untouched, so
// the same notification can be sent once more.
void SendNotificationOverlayController::OnSendFailed()
{
    if (spinner)
        spinner->HideSpinner();
    ScreenPopups::ShowMessage(sendFailedTitle, ScreenPopups::tryAgain);
}

}
