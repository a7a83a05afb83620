#include "screens/matches/ZonesController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "screens/common/RowTemplate.h"
#include "screens/common/ScreenPopups.h"
#include "shell/LayerManager.h"
#include "shell/LayerTemplates.h"
#include "shell/PopupOverlayController.h"

namespace ZELK {

void ZonesController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("overlay", overlay);
    settings.Reference("scrollRect", scrollRect);
    settings.Field("zoneInfoTemplate", zoneInfoTemplate);
    settings.Method("OnClickCreateZone", [this] { OnClickCreateZone(); });
}

void ZonesController::OnLayerStart(const LayerParameter& args)
{
    NavbarLayerController::OnLayerStart(args);
    auto* database = FirebaseDatabaseHandler::Instance();
    _match = database ? database->currentMatch : nullptr;
    // An empty id stands for no match: UpdateZoneList then empties the list without asking the
    // database.
    _matchId = _match ? _match->id : std::string();
    UpdateZoneList();
}

void ZonesController::OnLayerResume(const LayerParameter& args)
{
    NavbarLayerController::OnLayerResume(args);
    // Only the presence of the key counts, not its value; without it the rows stay as they are.
    if (args.Contains("Update"))
        UpdateZoneList();
}

void ZonesController::ShowOverlay(bool shown)
{
    if (overlay)
        overlay->SetActive(shown);
}

// The cover has to be lifted however the fetch ends: Fill does so as its last step, and the
// failure callback does it directly, leaving the earlier rows in place.
void ZonesController::UpdateZoneList()
{
    ShowOverlay(true);
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database || _matchId.empty()) {
        Fill({});
        return;
    }
    Platform::Ref<ZonesController> self(this);
    database->GetZonesOnce(
        _matchId,
        [self](Schema::RecordMap<Schema::Match::MatchZone> zones) {
            if (self)
                self->Fill(zones);
        },
        [self] {
            if (self)
                self->ShowOverlay(false);
        });
}

// Returns the pooled row at index, switched on, or appends a new one. Fill asks for 0, 1, 2 and so
// on, so a new row's place in the cache equals its index. Null means that the pooled row is gone
// or none could be made.
ZoneInfo* ZonesController::RowAt(std::size_t index)
{
    if (index < _zoneInfoCache.size()) {
        ZoneInfo* row = _zoneInfoCache[index].Get();
        if (row)
            row->Owner().SetActive(true);
        return row;
    }
    Platform::ViewObject* content = scrollRect ? scrollRect->content.Get() : nullptr;
    auto* row = InstantiateRow<ZoneInfo>(GetScene(), zoneInfoTemplate, content);
    if (!row)
        return nullptr;
    row->Owner().SetActive(true);
    _zoneInfoCache.emplace_back(row);
    return row;
}

void ZonesController::Fill(const Schema::RecordMap<Schema::Match::MatchZone>& zones)
{
    Platform::ViewObject* content = scrollRect ? scrollRect->content.Get() : nullptr;
    std::size_t index = 0;
    Platform::Ref<ZonesController> self(this);
    for (const auto& [key, zone] : zones) {
        ZoneInfo* row = RowAt(index);
        // index counts the rows filled so far, so after this break the rest of the pool is still
        // hidden below.
        if (!row)
            break;
        if (content && row->Owner().Parent() != content)
            row->Owner().SetParent(content);
        row->SetZoneInfo(key, zone);
        // The listeners run after this call, when zones may no longer exist, so they capture
        // copies of the key and the record.
        std::string id = key;
        Schema::Match::MatchZone record = zone;
        if (auto* button = row->button()) {
            // A pooled row still has the listeners of the zone it showed before. Left in place,
            // one tap would open that zone as well, and the delete button would ask about both.
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([self, id, record] {
                if (self)
                    self->OnClickZone(id, record);
            });
        }
        if (row->deleteButton) {
            row->deleteButton->onClick.RemoveAllListeners();
            row->deleteButton->onClick.AddListener([self, id, record] {
                if (self)
                    self->OnClickDeleteZone(id, record);
            });
        }
        ++index;
    }
    // With five pooled rows and three zones, rows 3 and 4 are switched off here and wait for a
    // longer list.
    for (std::size_t surplus = index; surplus < _zoneInfoCache.size(); ++surplus)
        if (auto* row = _zoneInfoCache[surplus].Get())
            row->Owner().SetActive(false);
    ShowOverlay(false);
}

// The editor reads these four keys in OnLayerStart; "Match" gives it the play area's centre for a
// zone at 0/0.
void ZonesController::OnClickZone(const std::string& zoneId, const Schema::Match::MatchZone& zone)
{
    if (auto* manager = CurrentLayerManager())
        manager->PushLayer(zoneDetailLayer, { "ZoneID", zoneId, "Zone", zone, "MatchID", _matchId, "Match", _match });
}

void ZonesController::OnClickCreateZone()
{
    Platform::Ref<ZonesController> self(this);
    ScreenPopups::Show(PopupContent("CREATE ZONE", "Enter zone name:", std::string(), true, "Zone name", Platform::ContentType::Standard, "CREATE",
        [self](PopupOverlayController& popup) {
            if (self)
                self->OnZoneNameClickOK(popup);
        },
        "CANCEL", {}));
}

void ZonesController::OnZoneNameClickOK(PopupOverlayController& popup)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return Finish(popup, false, "CANNOT CREATE");
    std::string name = popup.inputField() ? popup.inputField()->GetText() : std::string();
    // The busy indicator keeps a second tap from creating a second zone.
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    Platform::Ref<PopupOverlayController> question(&popup);
    auto use = popup.CurrentUse();
    auto finish = [question, use](bool succeeded) {
        if (question && question->IsOpenFor(use))
            Finish(*question, succeeded, "CANNOT CREATE");
    };
    database->CreateZone(
        _matchId, name, [finish] { finish(true); }, [finish] { finish(false); });
}

// The name only serves the question; the confirmation carries just the id.
void ZonesController::OnClickDeleteZone(const std::string& zoneId, const Schema::Match::MatchZone& zone)
{
    Platform::Ref<ZonesController> self(this);
    ScreenPopups::Show(PopupContent("CONFIRM DELETE", "Are you sure you want to delete " + zone.name + "?", std::nullopt, false, "",
        Platform::ContentType::Standard, "CONFIRM",
        [self, zoneId](PopupOverlayController& popup) {
            if (self)
                self->OnConfirmDelete(popup, zoneId);
        },
        "CANCEL", {}));
}

void ZonesController::OnConfirmDelete(PopupOverlayController& popup, const std::string& zoneId)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return Finish(popup, false, "CANNOT DELETE");
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    Platform::Ref<PopupOverlayController> question(&popup);
    auto use = popup.CurrentUse();
    auto finish = [question, use](bool succeeded) {
        if (question && question->IsOpenFor(use))
            Finish(*question, succeeded, "CANNOT DELETE");
    };
    database->UpdateZone(
        _matchId, zoneId, std::nullopt, [finish] { finish(true); }, [finish] { finish(false); });
}

// The spinner goes in both cases. Success sends "Update" so that the list is fetched again;
// failure puts an error on top and leaves the list alone.
void ZonesController::Finish(PopupOverlayController& popup, bool succeeded, const char* failureTitle)
{
    if (popup.spinner())
        popup.spinner()->HideSpinner();
    if (succeeded) {
        popup.Close({ "Update", true });
        return;
    }
    // "OK" closes the error with "Close", which closes the question beneath too.
    ScreenPopups::Show(PopupContent(failureTitle, ScreenPopups::tryAgain, std::nullopt, false, "", Platform::ContentType::Standard, "OK",
        [](PopupOverlayController& error) { error.Close({ "Close", true }); }, "", {}));
}

}
