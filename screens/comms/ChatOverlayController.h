#pragma once
// Team chat ("Layers/ChatOverlay"): both teams' channels of the live match side
// by side, older messages loaded when a list is scrolled past its oldest shown
// message, and a composer that writes to team A, team B or both as "admin".
//
// Rows are pooled across both lists: chatMessageCacheIndex rows are in use, the
// rest hidden, and only a change of match recycles them. A list that is scrolled
// to its newest message stays there when a message arrives; older messages go
// above the shown ones without moving what the user is reading.
//
// Before any match has been chosen the live match is an empty record: the overlay
// then says so, listens to nothing and sends nothing.
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/Match.h"
#include "backend/schema/Message.h"
#include "backend/schema/Team.h"
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/NativeTextEntry.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toggle.h"
#include "screens/comms/ChatMessage.h"
#include "shell/OverlayLayerController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZELK {

class ChatOverlayController final : public OverlayLayerController {
    PLATFORM_COMPONENT(ChatOverlayController)

public:
    static constexpr int pageSize = 10;
    static constexpr const char* sendFailedTitle = "MESSAGE NOT SENT";

    Platform::Ref<Platform::Dropdown> matchDropdown;
    Platform::Ref<Platform::Toggle> teamAToggle;
    Platform::Ref<Platform::Toggle> teamBToggle;
    Platform::Ref<Platform::ScrollList> teamAList;
    Platform::Ref<Platform::ScrollList> teamBList;
    Platform::Ref<Platform::TextField> messageField;
    std::string chatMessageTemplate { "Layers/Rows/ChatMessage" };
    Platform::Ref<Platform::NativeTextEntry> editBox;
    Platform::Ref<Platform::Button> sendButton;
    // Sends the typed text to every player of the match, both teams' chat and a
    // notification each, after a confirmation.
    Platform::Ref<Platform::Button> allPlayersButton;
    // Shown instead of the lists while no match has been chosen.
    Platform::Ref<Platform::ViewObject> noMatchNotice;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;
    void OnEnterEnd() override;

    void OnClickSend();
    void OnClickAllPlayers();
    void ToggleList(Platform::Toggle* toggle, bool enabled);

    const std::vector<Platform::Ref<ChatMessage>>& chatMessageCache() const { return _chatMessageCache; }
    int chatMessageCacheIndex() const { return _chatMessageCacheIndex; }
    const std::optional<std::string>& oldestMessageId(Schema::Team team) const { return team == Schema::Team::B ? _oldestMessageIdB : _oldestMessageIdA; }
    bool messageLoading(Schema::Team team) const { return team == Schema::Team::B ? _messageLoadingB : _messageLoadingA; }

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnCreated() override;

private:
    struct TeamColumn {
        Platform::Ref<Platform::ScrollList> list;
        Platform::Ref<Platform::ViewObject> content;
        // Scrolled to the newest message: new messages keep it there.
        bool followsNewest { true };
        Platform::ListenerId scrollListener { 0 };
    };

    void OnChangeMatch(int index);
    void Unsubscribe();
    bool HasMatch() const { return _currentMatch && !_currentMatch->id.empty(); }
    void ShowMatchName();
    void OnLiveMessage(Schema::Team team, const Schema::Message& message);
    ChatMessage* AddMessage(Schema::Team team, const Schema::Message& message);
    ChatMessage* RowAt(int index);
    void OnListValueChanged(Schema::Team team);
    void OnOlderMessages(Schema::Team team, const std::vector<Schema::Message>& messages);
    void ScrollToNewest(TeamColumn& column);
    void OnSendFailed(const std::string& text);
    void UpdateSendButton();
    TeamColumn& Column(Schema::Team team) { return team == Schema::Team::B ? _teamB : _teamA; }
    bool& Loading(Schema::Team team) { return team == Schema::Team::B ? _messageLoadingB : _messageLoadingA; }
    std::optional<std::string>& Oldest(Schema::Team team) { return team == Schema::Team::B ? _oldestMessageIdB : _oldestMessageIdA; }

    std::vector<Platform::Ref<ChatMessage>> _chatMessageCache;
    int _chatMessageCacheIndex { 0 };
    std::shared_ptr<Schema::Match> _currentMatch;
    FirebaseDatabaseHandler::Unsubscribe _chatUpdateUnsubscribe;
    bool _messageLoadingA { true };
    bool _messageLoadingB { true };
    std::optional<std::string> _oldestMessageIdA;
    std::optional<std::string> _oldestMessageIdB;
    TeamColumn _teamA;
    TeamColumn _teamB;
    // Bumped on every change of match: answers of an earlier subscription are dropped.
    int _subscription { 0 };
    Platform::ListenerId _dropdownListener { 0 };
    Platform::ListenerId _teamAToggleListener { 0 };
    Platform::ListenerId _teamBToggleListener { 0 };
    Platform::ListenerId _textListener { 0 };
};

}
