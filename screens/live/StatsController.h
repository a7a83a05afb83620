#pragma once
// The live statistics of a running match ("Layers/StatsPanel"): each team's
// remaining lives above a list of its members with their state and deaths. It
// follows the live match service while it is on the stack, also while the lobby
// opened from here covers it.
//
// Every update reads every member's profile again; rows are keyed by user id
// (MemberRowPool), so rows stay filled while the match changes faster than the
// profiles answer, and a late answer never shows what the latest update no longer
// says. Rows kept from earlier updates show the latest state and deaths at once.
#include "backend/schema/Match.h"
#include "backend/schema/User.h"
#include "platform/scene/Object.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollList.h"
#include "platform/ui/Text.h"
#include "screens/common/MemberRowPool.h"
#include "screens/live/StatInfo.h"
#include "shell/NavbarLayerController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ZELK {

class PopupOverlayController;

class StatsController final : public NavbarLayerController {
    PLATFORM_COMPONENT(StatsController)

public:
    static constexpr const char* lobbyPanel = "Layers/MatchDetailPanel";
    static constexpr const char* unknownPlayer = "Unknown Player";

    Platform::Ref<Platform::ScrollList> teamAList;
    Platform::Ref<Platform::ScrollList> teamBList;
    Platform::Ref<Platform::Text> livesA;
    Platform::Ref<Platform::Text> livesB;
    // The layout path of the row template.
    std::string statInfoTemplate { "Layers/Rows/StatInfo" };
    Platform::Ref<Platform::Text> titleText;
    // Shown while the match is on-going.
    Platform::Ref<Platform::Button> endMatchButton;

    std::string matchId;
    std::shared_ptr<Schema::Match> match;

    StatsController();

    void OnLayerStart(const LayerParameter& args) override;
    // Goes back when the bag holds "Exit"; nothing else.
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    void OnMatchUpdate(const Schema::Match& record);
    void OnClickEdit();
    void OnClickBack();
    // Asks before the match is ended; ending cannot be undone from the console.
    void OnClickEndMatch();
    void OnConfirmEndMatch(PopupOverlayController& popup);

    // "Alive", "Wounded", "Healing", "Dead", or the code in decimal.
    static std::string StatusName(Schema::Status status);
    // The confirmation's question for a match of that name.
    static std::string EndMatchQuestion(const std::string& matchName);

    // Every row made so far, in creation order.
    const std::vector<Platform::Ref<StatInfo>>& statInfoCache() const { return _rows.Cache(); }
    // Every profile read of the latest update has answered.
    bool FillComplete() const { return _rows.FillComplete(); }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    void OnProfile(std::uint64_t fill, const std::string& userId, const std::optional<Schema::User>* profile);
    void Show(StatInfo& row, const std::string& name, const Schema::Match::MatchUser& member);
    StatInfo* MakeRow();
    void ShowEndMatchButton();

    MemberRowPool<StatInfo> _rows;
    std::uint64_t _listener { 0 };
    // Hears of profiles changed elsewhere (a member's new name).
    std::uint64_t _profileListener { 0 };
    bool _listening { false };
    // The match the rows' look-ups point into; the live one, or a copy.
    std::shared_ptr<Schema::Match> _shown;
};

}
