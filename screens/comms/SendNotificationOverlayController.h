#pragma once
// The notification composer ("Layers/SendNotificationOverlay"): the members of
// the live match by team, chosen one by one or a whole team at once, a title and
// a body, and one stored notification per chosen member.
//
// The member list is built once per opening from the members' profiles. Rows are
// pooled and reused by position. Answers of an earlier listing are ignored, so a
// slow profile read never adds a member of another match or opening. A failed
// write keeps everything as it was and says so.
#include "backend/schema/Match.h"
#include "backend/schema/Team.h"
#include "backend/schema/User.h"
#include "platform/core/Routine.h"
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toggle.h"
#include "screens/common/MemberFreshness.h"
#include "screens/comms/NotifPlayerInfo.h"
#include "shell/OverlayLayerController.h"
#include "shell/Spinner.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZELK {

class SendNotificationOverlayController final : public OverlayLayerController {
    PLATFORM_COMPONENT(SendNotificationOverlayController)

public:
    static constexpr const char* sendFailedTitle = "CANNOT SEND NOTIFICATION";

    Platform::Ref<Platform::Dropdown> matchDropdown;
    Platform::Ref<Platform::TextField> titleField;
    Platform::Ref<Platform::TextField> bodyField;
    Platform::Ref<Platform::Toggle> teamAToggle;
    Platform::Ref<Platform::Toggle> teamBToggle;
    Platform::Ref<Platform::ScrollList> teamAList;
    Platform::Ref<Platform::ScrollList> teamBList;
    std::string playerInfoTemplate { "Layers/Rows/NotifPlayerInfo" };
    Platform::Ref<Platform::Button> sendButton;
    // Sends the body to every player of the match, both teams' chat and a
    // notification each, after a confirmation; no member needs to be chosen.
    Platform::Ref<Platform::Button> allPlayersButton;
    Platform::Ref<Spinner> spinner;
    // Shown instead of the lists while no match has been chosen.
    Platform::Ref<Platform::ViewObject> noMatchNotice;
    // Shown once the notifications are stored ("Sent to 12 players"), for
    // sentNoticeTime seconds before the overlay closes.
    Platform::Ref<Platform::ViewObject> sentNotice;
    Platform::Ref<Platform::Text> sentNoticeText;
    float sentNoticeTime { 1.5f };

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    void OnClickSend();
    void OnClickAllPlayers();
    void ToggleList(Platform::Toggle* toggle, Platform::ViewObject* content, bool enabled);
    void OnClickPlayerInfo(NotifPlayerInfo& row, bool enabled, bool validate);

    const std::vector<Platform::Ref<NotifPlayerInfo>>& playerInfoCache() const { return _playerInfoCache; }
    const std::vector<std::string>& selectedUserIds() const { return _selectedUserIds; }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    // One listing of the members: which answers belong to it and how far it got.
    struct Listing {
        int generation { 0 };
        std::size_t filled { 0 };
        std::size_t answered { 0 };
        std::size_t members { 0 };
    };

    void OnChangeMatch(int index);
    void OnMatchUpdate(const std::shared_ptr<Schema::Match>& match);
    void OnUser(const std::string& userId, Schema::Team team, const std::optional<Schema::User>& user);
    void OnAnswered();
    NotifPlayerInfo* RowAt(std::size_t index);
    void HideRowsFrom(std::size_t index);
    void ShowMatchName();
    void Validate();
    void OnSendFailed();
    void OnSent(std::size_t recipients);
    Platform::Routine CloseAfterSentNotice();
    Platform::ViewObject* Content(const Platform::Ref<Platform::ScrollList>& list) const { return list ? list->content.Get() : nullptr; }
    bool HasMatch() const { return _currentMatch && !_currentMatch->id.empty(); }

    std::vector<Platform::Ref<NotifPlayerInfo>> _playerInfoCache;
    std::vector<std::string> _selectedUserIds;
    std::shared_ptr<Schema::Match> _currentMatch;
    Listing _listing;
    MemberFreshness _freshness;
    Platform::ListenerId _dropdownListener { 0 };
    Platform::ListenerId _teamAToggleListener { 0 };
    Platform::ListenerId _teamBToggleListener { 0 };
    Platform::ListenerId _titleListener { 0 };
    Platform::ListenerId _bodyListener { 0 };
};

}
