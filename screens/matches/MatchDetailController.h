#pragma once
// The lobby of one match ("Layers/MatchDetailPanel"): its members in three lists
// (not in a team, team A, team B), the actions on a selected member (switch team,
// give a role, remove), the join codes of both teams, the match settings and the
// start of the match. It follows the live match: every update refills the lists.
//
// Outside on-going mode the lobby hands over to the statistics screen as soon as
// the match runs; opened with "OnGoing" (from the statistics) it keeps editing
// possible while the match runs. Rows are keyed by user id (MemberRowPool), so a
// profile that answers late never shows what the latest update no longer says.
#include "backend/schema/Match.h"
#include "backend/schema/User.h"
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "screens/common/MemberRowPool.h"
#include "screens/matches/MatchQRData.h"
#include "screens/matches/PlayerInfo.h"
#include "shell/NavbarLayerController.h"
#include "shell/Spinner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ZELK {

class MatchDetailController final : public NavbarLayerController {
    PLATFORM_COMPONENT(MatchDetailController)

public:
    using MatchQRData = ZELK::MatchQRData;

    static constexpr const char* roleOverlay = "Layers/AssignRoleOverlay";
    static constexpr const char* qrOverlay = "Layers/QRCodeOverlay";
    static constexpr const char* statsPanel = "Layers/StatsPanel";
    static constexpr const char* settingsPanel = "Layers/MatchSettingsPanel";
    static constexpr const char* unknownPlayer = "Unknown Player";
    static constexpr int qrQuietZone = 2;
    static constexpr const char* notReadyToStart = "Set the starting lives and the map centre in SETTINGS first";

    Platform::Ref<Platform::Text> matchName;
    Platform::Ref<Spinner> spinnerStart;
    Platform::Ref<Platform::ViewObject> overlay;
    Platform::Ref<Platform::ScrollList> unassignedList;
    Platform::Ref<Platform::ScrollList> teamAList;
    Platform::Ref<Platform::ScrollList> teamBList;
    // The layout path of the row template.
    std::string playerInfoTemplate { "Layers/Rows/PlayerInfo" };
    Platform::Ref<Platform::OpacityGroup> unassignedCanvasGroup;
    Platform::Ref<Platform::OpacityGroup> teamACanvasGroup;
    Platform::Ref<Platform::OpacityGroup> teamBCanvasGroup;
    Platform::Ref<Platform::OpacityGroup> contentCanvasGroup;
    Platform::Ref<Platform::Button> startButton;
    // The number of members in each list, in its heading.
    Platform::Ref<Platform::Text> unassignedCount;
    Platform::Ref<Platform::Text> teamACount;
    Platform::Ref<Platform::Text> teamBCount;
    // Says what must be set before the match can start; empty once it can.
    Platform::Ref<Platform::Text> startNotice;
    // The game's HTTP endpoint for join links; the configuration's "apiEndpoint"
    // replaces the layout's value when the lobby starts.
    std::string apiEndpoint;

    std::string matchId;
    std::shared_ptr<Schema::Match> match;
    bool isOnGoing { false };
    Platform::Ref<PlayerInfo> currentPlayerInfo;

    MatchDetailController();

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    void OnMatchUpdate(const Schema::Match& record);
    void OnClickPlayerInfo(PlayerInfo& row);
    void OnClickRemovePlayer(PlayerInfo& row);
    void OnClickSwitchTeam(Schema::Team target);
    void OnClickAssignRole();
    // START MATCH: asks once, and starts the match when the lobby is back on top.
    void OnClickConfirmStart();
    void OnClickStartMatch();
    // A match can start once it has starting lives and a map centre.
    static bool IsReadyToStart(const Schema::Match& record);
    void OnClickSettings();
    void OnClickGenerateQR(Schema::Team team);

    // Every row made so far, in creation order.
    const std::vector<Platform::Ref<PlayerInfo>>& playerInfoCache() const { return _rows.Cache(); }

    void Describe(Platform::SettingVisitor& settings) override;

protected:
    void OnUpdate() override;

private:
    void InitializeView();
    void ToggleButtons(Schema::Team team, bool visible);
    void OnMatchOnGoing();
    // The live record when the service follows this match, else the one shown.
    const Schema::Match& LatestMatch() const;
    void Fill();
    void OnProfile(std::uint64_t fill, const std::string& userId, const std::optional<Schema::User>* profile);
    void PlaceRow(PlayerInfo& row, Schema::Team team);
    void ShowOverlay(bool shown);
    void ShowStartReadiness();
    void ShowCounts();
    Platform::ViewObject* ListContent(Schema::Team team) const;
    PlayerInfo* MakeRow();
    void Forget(PlayerInfo& row);

    MemberRowPool<PlayerInfo> _rows;
    // The record the rows' look-ups point into, kept alive until the next fill.
    std::shared_ptr<Schema::Match> _filled;
    std::uint64_t _listener { 0 };
    // Hears of profiles changed elsewhere (a member's new name).
    std::uint64_t _profileListener { 0 };
    bool _listening { false };
    bool _handedOver { false };
    // Rows were added, renamed or moved since the lists were last put in name order.
    bool _orderChanged { false };
};

}
