#pragma once
// The match list ("Layers/MatchesPanel"), reached after signing in: every match
// under "matches" with its name and status, the way into a match's control centre,
// and the creation of new matches.
//
// Rows are pooled: every row ever made stays in matchInfoCache, a fill reuses them
// by position, makes a new one from the row template only when the cache is short
// and deactivates the surplus. The list is fetched whenever it is shown again: when
// the screen starts, when it resumes with "Update" (after a match was created) or
// from under another screen, and by its refresh button. Other consoles create
// matches too, so a list kept from earlier would hide theirs.
#include "backend/schema/Match.h"
#include "backend/schema/RecordMap.h"
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/ScrollList.h"
#include "screens/matches/MatchInfo.h"
#include "shell/FadeLayerController.h"

#include <memory>
#include <string>
#include <vector>

namespace ZELK {

class PopupOverlayController;

class MatchesController final : public FadeLayerController {
    PLATFORM_COMPONENT(MatchesController)

public:
    static constexpr const char* controlCenterLayer = "Layers/ControlCenterPanel";
    // A match kept in the tree for the players' side; the console never lists it.
    static constexpr const char* hiddenMatchId = "12345";

    // The loading cover shown while the list is fetched.
    Platform::Ref<Platform::ViewObject> overlay;
    Platform::Ref<Platform::ScrollList> scrollRect;
    // The layout path of the row template.
    std::string matchInfoTemplate { "Layers/Rows/MatchInfo" };

    MatchesController() = default;

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerSuspend(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;
    void OnLayerEnd(const LayerParameter& args) override;

    void UpdateMatchList();
    void OnClickRefresh() { UpdateMatchList(); }
    void OnClickMatch(const std::string& matchId, const std::shared_ptr<Schema::Match>& match);
    void OnClickCreateRoom();
    void OnClickCreateRoomConfirm(PopupOverlayController& popup);

    // Every row made so far, in creation order.
    const std::vector<Platform::Ref<MatchInfo>>& matchInfoCache() const { return _matchInfoCache; }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    void Fill(const Schema::RecordMap<Schema::Match>& matches);
    MatchInfo* RowAt(std::size_t index);
    void ShowOverlay(bool shown);

    std::vector<Platform::Ref<MatchInfo>> _matchInfoCache;
    // Set while a screen, not just an overlay such as the create popup, covers the list.
    bool _coveredByScreen { false };
};

}
