/*
 * Shows both teams' messages of the live match and sends what the administrator types.
 * OnLayerStart attaches the widget listeners and ends in OnChangeMatch, which drops the old
 * subscription, hides the pooled rows and listens to both channels anew. Live messages and older
 * pages both pass through AddMessage, which takes the next pooled row; the caller then places it
 * at the bottom or the top. The callbacks of message listeners and page requests carry the
 * _subscription number they were made under and are ignored once it has moved on. UpdateSendButton
 * works out the buttons from text, toggles and match.
 */
#include "screens/comms/ChatOverlayController.h"

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/VerticalLayout.h"
#include "screens/common/RowTemplate.h"
#include "screens/common/ScreenPopups.h"
#include "screens/comms/BroadcastConfirmation.h"
#include "shell/InputFieldExtensions.h"
#include "shell/LayerTemplates.h"

namespace ZELK {

using Schema::Team;

// The strings are the names the visitor sees and are separate from the C++ names, so renaming a
// field here does not rename its setting.
void ChatOverlayController::Describe(Platform::SettingVisitor& settings)
{
    OverlayLayerController::Describe(settings);
    settings.Reference("matchDropdown", matchDropdown);
    settings.Reference("teamAToggle", teamAToggle);
    settings.Reference("teamBToggle", teamBToggle);
    settings.Reference("teamAList", teamAList);
    settings.Reference("teamBList", teamBList);
    settings.Reference("messageField", messageField);
    settings.Field("chatMessageTemplate", chatMessageTemplate);
    settings.Reference("editBox", editBox);
    settings.Reference("sendButton", sendButton);
    settings.Reference("allPlayersButton", allPlayersButton);
    settings.Reference("noMatchNotice", noMatchNotice);
    settings.Method("OnClickSend", [this] { OnClickSend(); });
    settings.Method("OnClickAllPlayers", [this] { OnClickAllPlayers(); });
}

void ChatOverlayController::OnCreated()
{
    _teamA.list = teamAList.Get();
    _teamB.list = teamBList.Get();
    _teamA.content = teamAList ? teamAList->content.Get() : nullptr;
    _teamB.content = teamBList ? teamBList->content.Get() : nullptr;
    // Set until a first message arrives, so that scroll events of a still empty list ask for no
    // older page.
    _messageLoadingA = _messageLoadingB = true;
}

// Listeners go on before the toggles and the match are reset, so the events those resets raise
// already reach this controller. The match comes last because it turns the toggles back on.
void ChatOverlayController::OnLayerStart(const LayerParameter& args)
{
    OverlayLayerController::OnLayerStart(args);
    Platform::Ref<ChatOverlayController> self(this);
    if (matchDropdown)
        _dropdownListener = matchDropdown->onValueChanged.AddListener([self](int index) {
            if (self)
                self->OnChangeMatch(index);
        });
    if (teamAToggle)
        _teamAToggleListener = teamAToggle->onValueChanged.AddListener([self](bool on) {
            if (self)
                self->ToggleList(self->teamAToggle.Get(), on);
        });
    if (teamBToggle)
        _teamBToggleListener = teamBToggle->onValueChanged.AddListener([self](bool on) {
            if (self)
                self->ToggleList(self->teamBToggle.Get(), on);
        });
    // The callback keeps its own copy of the team, as the loop variable is gone by the time the
    // list scrolls.
    for (Team team : { Team::A, Team::B }) {
        TeamColumn& column = Column(team);
        if (column.list)
            column.scrollListener = column.list->onValueChanged.AddListener([self, team](Platform::Vec2) {
                if (self)
                    self->OnListValueChanged(team);
            });
    }
    if (messageField)
        _textListener = messageField->onValueChanged.AddListener([self](const std::string&) {
            if (self)
                self->UpdateSendButton();
        });
    UpdateSendButton();

    if (teamAToggle)
        teamAToggle->SetIsOn(false);
    if (teamBToggle)
        teamBToggle->SetIsOn(false);
    _currentMatch.reset();
    _oldestMessageIdA.reset();
    _oldestMessageIdB.reset();
    OnChangeMatch(0);
}

void ChatOverlayController::OnLayerEnd(const LayerParameter& args)
{
    OverlayLayerController::OnLayerEnd(args);
    if (matchDropdown)
        matchDropdown->onValueChanged.RemoveListener(_dropdownListener);
    if (teamAToggle)
        teamAToggle->onValueChanged.RemoveListener(_teamAToggleListener);
    if (teamBToggle)
        teamBToggle->onValueChanged.RemoveListener(_teamBToggleListener);
    for (Team team : { Team::A, Team::B }) {
        TeamColumn& column = Column(team);
        if (column.list)
            column.list->onValueChanged.RemoveListener(column.scrollListener);
    }
    if (messageField)
        messageField->onValueChanged.RemoveListener(_textListener);
    Unsubscribe();
}

// The edit box takes over the field's current text before it is switched on, so typing continues
// from what the field already shows.
void ChatOverlayController::OnEnterEnd()
{
    if (!editBox)
        return;
    editBox->SetEnabled(true);
    if (messageField)
        editBox->SetText(messageField->GetText());
    editBox->SetOn(true);
}

// Clearing the stored function makes a second call do nothing; both OnChangeMatch and OnLayerEnd
// rely on that.
void ChatOverlayController::Unsubscribe()
{
    if (_chatUpdateUnsubscribe)
        _chatUpdateUnsubscribe();
    _chatUpdateUnsubscribe = nullptr;
}

// The index is ignored: the match is the database's current one, whatever the dropdown says. The
// old subscription is ended and the number raised before any state is reset, so a late message
// cannot take a row of the new match.
void ChatOverlayController::OnChangeMatch(int)
{
    Unsubscribe();
    // A callback made under 3 compares 3 with the new 4 and drops its message.
    ++_subscription;
    auto* database = FirebaseDatabaseHandler::Instance();
    _currentMatch = database ? database->currentMatch : nullptr;
    _oldestMessageIdA.reset();
    _oldestMessageIdB.reset();
    // The pool itself is kept; counting from 0 again hands out the rows hidden below.
    _chatMessageCacheIndex = 0;
    _messageLoadingA = _messageLoadingB = true;
    for (TeamColumn* column : { &_teamA, &_teamB }) {
        if (column->list)
            column->list->SetOffset({ 0, 0 });
        // Set after the offset, because a scroll event raised by SetOffset would let
        // OnListValueChanged overwrite it.
        column->followsNewest = true;
    }
    for (auto& row : _chatMessageCache)
        if (row)
            row->Owner().SetActive(false);
    ShowMatchName();
    if (noMatchNotice)
        noMatchNotice->SetActive(!HasMatch());
    // Past this return the database pointer is not null, since a match can only have come from it.
    if (!HasMatch()) {
        UpdateSendButton();
        return;
    }

    Platform::Ref<ChatOverlayController> self(this);
    int subscription = _subscription;
    auto listen = [&](Team team) {
        return database->GetMessages(
            _currentMatch->id, team,
            [self, subscription, team](Schema::Message message) {
                if (self && self->_subscription == subscription)
                    self->OnLiveMessage(team, message);
            },
            pageSize);
    };
    auto removeA = listen(Team::A);
    auto removeB = listen(Team::B);
    // Joins both removers into the one function Unsubscribe runs. Each is tested first, as either
    // may be empty.
    _chatUpdateUnsubscribe = [removeA, removeB] {
        if (removeA)
            removeA();
        if (removeB)
            removeB();
    };
    // With a match, both teams start out as recipients.
    if (teamAToggle)
        teamAToggle->SetIsOn(true);
    if (teamBToggle)
        teamBToggle->SetIsOn(true);
    UpdateSendButton();
}

void ChatOverlayController::ShowMatchName()
{
    if (!matchDropdown)
        return;
    matchDropdown->options.clear();
    if (HasMatch())
        matchDropdown->options.push_back(_currentMatch->name);
    // Without notify, because the dropdown's listener calls OnChangeMatch, which calls this method
    // again.
    matchDropdown->SetValueWithoutNotify(0);
    matchDropdown->RefreshShownValue();
}

// A new message goes to the bottom, but the list only scrolls there if the user had not scrolled
// away from the newest one.
void ChatOverlayController::OnLiveMessage(Team team, const Schema::Message& message)
{
    if (ChatMessage* row = AddMessage(team, message)) {
        row->Owner().SetAsLastSibling();
        TeamColumn& column = Column(team == Team::B ? Team::B : Team::A);
        if (column.followsNewest)
            ScrollToNewest(column);
    }
    // A message on one channel clears the flag of both. A column that has no message yet still
    // asks for nothing, as OnListValueChanged stops at its missing oldest id.
    _messageLoadingA = _messageLoadingB = false;
}

// AddMessage passes the count of rows in use, which never exceeds the pool's size, so a new row
// lands at exactly the index asked for. It is created under team A's content and moved by
// AddMessage if needed.
ChatMessage* ChatOverlayController::RowAt(int index)
{
    if (index < static_cast<int>(_chatMessageCache.size())) {
        ChatMessage* row = _chatMessageCache[index].Get();
        if (row)
            row->Owner().SetActive(true);
        return row;
    }
    auto* row = InstantiateRow<ChatMessage>(GetScene(), chatMessageTemplate, _teamA.content.Get());
    if (!row)
        return nullptr;
    row->Owner().SetActive(true);
    _chatMessageCache.emplace_back(row);
    return row;
}

ChatMessage* ChatOverlayController::AddMessage(Team team, const Schema::Message& message)
{
    ChatMessage* row = RowAt(_chatMessageCacheIndex);
    if (!row)
        return nullptr;
    Team shownIn = team == Team::B ? Team::B : Team::A;
    TeamColumn& column = Column(shownIn);
    if (column.content && row->Owner().Parent() != column.content.Get())
        row->Owner().SetParent(column.content.Get());
    // Ids are compared as strings and the smallest is kept, so the order of arrival does not
    // matter: "m2", "m1", "m3" leave "m1". The next older page is asked for from this id.
    auto& oldest = Oldest(shownIn);
    if (!oldest || *oldest > message.id)
        oldest = message.id;
    // Counted only once a row was obtained, so a failed one leaves no gap in the pool.
    ++_chatMessageCacheIndex;
    row->SetMessage(message);
    // Comes after the reparenting and the new text, as the height depends on both the column's
    // width and the wrapped message.
    if (column.content)
        row->FitHeight(column.content->WorldRect().width);
    return row;
}

void ChatOverlayController::ScrollToNewest(TeamColumn& column)
{
    if (!column.list || !column.content)
        return;
    // The layout has to take in the new row first, or the largest offset would still be that of
    // the shorter list.
    if (auto* layout = column.content->GetComponent<Platform::VerticalLayout>())
        layout->Rebuild();
    column.list->SetOffset(column.list->MaxOffset());
}

void ChatOverlayController::OnListValueChanged(Team team)
{
    TeamColumn& column = Column(team);
    if (!column.list)
        return;
    float offset = column.list->Offset().y;
    // One unit of slack absorbs rounding: with a largest offset of 400, 399 still follows the
    // newest message and 398 does not. This is noted before the loading check, so scrolling during
    // a load counts too.
    column.followsNewest = offset >= column.list->MaxOffset().y - 1;
    if (Loading(team))
        return;
    const auto& oldest = Oldest(team);
    if (!column.content || !HasMatch() || !oldest || oldest->empty())
        return;
    // The oldest shown message is at the top: the user has scrolled up to it.
    if (offset > 1)
        return;
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    // Set before the request, so further scroll events near the top do not ask for the same page
    // again.
    Loading(team) = true;
    Platform::Ref<ChatOverlayController> self(this);
    int subscription = _subscription;
    database->LoadOlderMessages(
        _currentMatch->id, team, *oldest, pageSize, [self, subscription, team](std::vector<Schema::Message> messages) {
            if (self && self->_subscription == subscription)
                self->OnOlderMessages(team, messages);
        },
        nullptr);
}

// Walks the page backwards and puts each row on top, so its order is kept: m1, m2, m3 are inserted
// as m3, m2, m1 and read m1, m2, m3 again. Heights are compared before and after: at offset 0,
// content growing from 600 to 900 moves the offset to 300.
void ChatOverlayController::OnOlderMessages(Team team, const std::vector<Schema::Message>& messages)
{
    TeamColumn& column = Column(team);
    auto* layout = column.content ? column.content->GetComponent<Platform::VerticalLayout>() : nullptr;
    float heightBefore = layout ? layout->ContentHeight() : 0;
    float offsetBefore = column.list ? column.list->Offset().y : 0;
    for (auto message = messages.rbegin(); message != messages.rend(); ++message)
        if (ChatMessage* row = AddMessage(team, *message))
            row->Owner().SetSiblingIndex(0);
    // What the user was reading stays where it was: the new rows push the offset down.
    if (layout && column.list) {
        layout->Rebuild();
        column.list->SetOffset({ 0, offsetBefore + layout->ContentHeight() - heightBefore });
    }
    // Cleared last, so a scroll event raised by the SetOffset above cannot start another page.
    Loading(team) = false;
}

// Tests the button's state itself, because the method can also be reached by its name from
// Describe. A missing toggle counts as off.
void ChatOverlayController::OnClickSend()
{
    if (!sendButton || !sendButton->IsInteractable() || !messageField || !HasMatch())
        return;
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    Schema::Message message;
    message.userId = ChatMessage::adminUserId;
    if (const auto& user = database->currentUser())
        message.name = user->name;
    message.message = messageField->GetText();
    bool toA = teamAToggle && teamAToggle->IsOn();
    bool toB = teamBToggle && teamBToggle->IsOn();
    // Emptied first: a write refused at once reports its failure before SaveMessage
    // returns, and the text it puts back must stay.
    InputFieldExtensions::SetNativeText(*messageField, "");
    Platform::Ref<ChatOverlayController> self(this);
    std::string text = message.message;
    database->SaveMessage(
        _currentMatch->id, toA, toB, message, [] {}, [self, text] {
        if (self)
            self->OnSendFailed(text); });
}

// Text typed since the failed send is left alone: the old text returns only to an empty field. The
// popup appears either way.
void ChatOverlayController::OnSendFailed(const std::string& text)
{
    if (messageField && messageField->GetText().empty())
        InputFieldExtensions::SetNativeText(*messageField, text);
    ScreenPopups::ShowMessage(sendFailedTitle, ScreenPopups::tryAgain);
}

// The toggles only choose recipients; neither list is hidden, and both arguments are unused.
void ChatOverlayController::ToggleList(Platform::Toggle*, bool) { UpdateSendButton(); }

// With text and a match but both toggles off, only the button for all players can be pressed, as
// it needs no team.
void ChatOverlayController::UpdateSendButton()
{
    bool hasText = messageField && !messageField->GetText().empty();
    if (allPlayersButton)
        allPlayersButton->interactable = hasText && HasMatch();
    if (!sendButton)
        return;
    bool hasTeam = (teamAToggle && teamAToggle->IsOn()) || (teamBToggle && teamBToggle->IsOn());
    sendButton->interactable = hasText && hasTeam && HasMatch();
}

void ChatOverlayController::OnClickAllPlayers()
{
    if (!allPlayersButton || !allPlayersButton->IsInteractable() || !messageField || !HasMatch())
        return;
    // The callback holds the field rather than the controller, and the text is emptied only there,
    // so it stays in place until the callback runs.
    Platform::Ref<Platform::TextField> field = messageField;
    BroadcastConfirmation::Ask(*_currentMatch, messageField->GetText(), [field] {
        if (field)
            InputFieldExtensions::SetNativeText(*field, "");
    });
}

}
