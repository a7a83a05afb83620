#pragma once
// The zones of the live match ("Layers/ZonesPanel"): capture points, spawn points
// and home bases by name and kind. A zone is created by name, opened in the zone
// editor, or deleted after a confirmation. Rows are pooled as in the match list.
#include "backend/schema/Match.h"
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"
#include "platform/ui/ScrollList.h"
#include "screens/matches/ZoneInfo.h"
#include "shell/NavbarLayerController.h"

#include <memory>
#include <string>
#include <vector>

namespace ZELK {

class PopupOverlayController;

class ZonesController final : public NavbarLayerController {
    PLATFORM_COMPONENT(ZonesController)

public:
    static constexpr const char* zoneDetailLayer = "Layers/ZoneDetailPanel";

    // The loading cover shown while the zones are fetched.
    Platform::Ref<Platform::ViewObject> overlay;
    Platform::Ref<Platform::ScrollList> scrollRect;
    std::string zoneInfoTemplate { "Layers/Rows/ZoneInfo" };

    void OnLayerStart(const LayerParameter& args) override;
    void OnLayerResume(const LayerParameter& args) override;

    void UpdateZoneList();
    void OnClickCreateZone();
    void OnZoneNameClickOK(PopupOverlayController& popup);
    void OnClickZone(const std::string& zoneId, const Schema::Match::MatchZone& zone);
    void OnClickDeleteZone(const std::string& zoneId, const Schema::Match::MatchZone& zone);
    void OnConfirmDelete(PopupOverlayController& popup, const std::string& zoneId);

    const std::vector<Platform::Ref<ZoneInfo>>& zoneInfoCache() const { return _zoneInfoCache; }

    void Describe(Platform::SettingVisitor& settings) override;

private:
    void Fill(const Schema::RecordMap<Schema::Match::MatchZone>& zones);
    ZoneInfo* RowAt(std::size_t index);
    void ShowOverlay(bool shown);
    // The popup's write has ended: close it, or say it failed and close both.
    static void Finish(PopupOverlayController& popup, bool succeeded, const char* failureTitle);

    std::vector<Platform::Ref<ZoneInfo>> _zoneInfoCache;
    std::shared_ptr<Schema::Match> _match;
    std::string _matchId;
};

}
