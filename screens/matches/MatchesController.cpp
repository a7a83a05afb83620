/*
 * Lists the matches from the database as reusable rows and opens the one tapped. A load runs from
 * UpdateMatchList through an asynchronous query to Fill, with the overlay shown from the request
 * until the answer or failure. Suspend and resume share a flag that decides whether returning to
 * the list needs a new load. Creating a match goes through a popup, which closes with an "Update"
 * entry, the key that resume looks for.
 */
#include "screens/matches/MatchesController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/ViewObject.h"
#include "screens/common/RowTemplate.h"
#include "screens/common/ScreenPopups.h"
#include "shell/IOverlayLayer.h"
#include "shell/LayerManager.h"
#include "shell/LayerTemplates.h"
#include "shell/PopupOverlayController.h"

namespace ZELK {

void MatchesController::Describe(Platform::SettingVisitor& settings)
{
    FadeLayerController::Describe(settings);
    settings.Reference("overlay", overlay);
    settings.Reference("scrollRect", scrollRect);
    settings.Field("matchInfoTemplate", matchInfoTemplate);
    settings.Method("OnClickCreateRoom", [this] { OnClickCreateRoom(); });
    settings.Method("OnClickRefresh", [this] { OnClickRefresh(); });
}

void MatchesController::OnLayerStart(const LayerParameter& args)
{
    FadeLayerController::OnLayerStart(args);
    _coveredByScreen = false;
    UpdateMatchList();
}

// Notes what covers the list: a full screen sets the flag, an overlay layer doesn't, so closing a
// mere overlay causes no reload by itself. The comparison with this covers a manager that still
// reports the list as its top layer.
void MatchesController::OnLayerSuspend(const LayerParameter& args)
{
    FadeLayerController::OnLayerSuspend(args);
    auto* manager = CurrentLayerManager();
    LayerController* above = manager ? manager->GetCurrentLayer() : nullptr;
    _coveredByScreen = above && above != this && !dynamic_cast<IOverlayLayer*>(above);
}

void MatchesController::OnLayerResume(const LayerParameter& args)
{
    FadeLayerController::OnLayerResume(args);
    // Read before it is cleared, so one covering causes one reload.
    bool shownAgain = _coveredByScreen;
    _coveredByScreen = false;
    // Just the presence of "Update" counts; its value isn't read.
    if (shownAgain || args.Contains("Update"))
        UpdateMatchList();
}

void MatchesController::OnLayerEnd(const LayerParameter& args) { FadeLayerController::OnLayerEnd(args); }

void MatchesController::ShowOverlay(bool shown)
{
    if (overlay)
        overlay->SetActive(shown);
}

// Each way out has to hide the overlay again: a missing database here, a failed query in the
// second callback, and a successful one at the end of Fill.
void MatchesController::UpdateMatchList()
{
    ShowOverlay(true);
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database) {
        ShowOverlay(false);
        return;
    }
    Platform::Ref<MatchesController> self(this);
    database->GetMatchesOnce(
        [self](Schema::RecordMap<Schema::Match> matches) {
            if (self)
                self->Fill(matches);
        },
        [self] {
            if (self)
                self->ShowOverlay(false);
        });
}

// Hands out the cached row at index, or makes one and appends it. The caller must count up from 0
// without gaps, since a new row always lands at the end of the cache. With 3 rows cached and 5
// matches, indexes 0 to 2 are reused and 3 and 4 are made. Null means no row could be had, and
// Fill stops there.
MatchInfo* MatchesController::RowAt(std::size_t index)
{
    if (index < _matchInfoCache.size()) {
        MatchInfo* row = _matchInfoCache[index].Get();
        if (row)
            row->Owner().SetActive(true);
        return row;
    }
    Platform::ViewObject* content = scrollRect ? scrollRect->content.Get() : nullptr;
    auto* row = InstantiateRow<MatchInfo>(GetScene(), matchInfoTemplate, content);
    if (!row)
        return nullptr;
    row->Owner().SetActive(true);
    _matchInfoCache.emplace_back(row);
    return row;
}

void MatchesController::Fill(const Schema::RecordMap<Schema::Match>& matches)
{
    std::size_t index = 0;
    Platform::ViewObject* content = scrollRect ? scrollRect->content.Get() : nullptr;
    for (const auto& [key, match] : matches) {
        if (match.id == hiddenMatchId)
            continue;
        MatchInfo* row = RowAt(index);
        if (!row)
            break;
        if (content && row->Owner().Parent() != content)
            row->Owner().SetParent(content);
        // The row and its click handler share this copy, which outlives the map passed in.
        auto record = std::make_shared<Schema::Match>(match);
        row->SetMatchInfo(key, record);
        if (auto* button = row->button()) {
            // A reused row still carries the handler of the match it showed before; without this,
            // one tap would open both.
            button->onClick.RemoveAllListeners();
            Platform::Ref<MatchesController> self(this);
            // An init-capture: clang 14 cannot capture a structured binding by name.
            button->onClick.AddListener([self, matchId = key, record] {
                if (self)
                    self->OnClickMatch(matchId, record);
            });
        }
        // Advances only for a row that was filled, so a skipped match leaves no gap in the list.
        ++index;
    }
    // Rows beyond the last match are hidden and kept for later. Going from 5 matches to 2 hides
    // indexes 2 to 4.
    for (std::size_t surplus = index; surplus < _matchInfoCache.size(); ++surplus)
        if (auto* row = _matchInfoCache[surplus].Get())
            row->Owner().SetActive(false);
    ShowOverlay(false);
}

void MatchesController::OnClickMatch(const std::string& matchId, const std::shared_ptr<Schema::Match>& match)
{
    if (auto* database = FirebaseDatabaseHandler::Instance()) {
        // The service is stopped and started again with the tapped id before the next layer opens.
        // That layer replaces the list rather than covering it.
        database->StopService();
        database->StartService(matchId);
    }
    if (auto* manager = CurrentLayerManager())
        manager->ReplaceLayer(controlCenterLayer, { "MatchID", matchId, "Match", match });
}

void MatchesController::OnClickCreateRoom()
{
    Platform::Ref<MatchesController> self(this);
    ScreenPopups::Show(PopupContent("CREATE MATCH", "Enter a name for the match.", std::string(), true, "Match name", Platform::ContentType::Standard,
        "CREATE",
        [self](PopupOverlayController& popup) {
            if (self)
                self->OnClickCreateRoomConfirm(popup);
        },
        "CANCEL", {}));
}

// Runs when CREATE is pressed. The popup stays open with its spinner until the database answers:
// success closes it, failure stops the spinner and shows a message, leaving the typed name in
// place.
void MatchesController::OnClickCreateRoomConfirm(PopupOverlayController& popup)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database) {
        // A spinner left running would keep the popup's buttons from taking taps.
        ScreenPopups::ShowMessage("ERROR CREATING MATCH", ScreenPopups::tryAgain);
        return;
    }
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    std::string name = popup.inputField() ? popup.inputField()->GetText() : std::string();
    // The answer comes after this call has returned, so the callbacks hold a Ref they can test
    // instead of the popup reference.
    Platform::Ref<PopupOverlayController> question(&popup);
    // Only the use that asked is closed; the instance may show another popup by now.
    auto use = popup.CurrentUse();
    database->CreateNewMatch(
        name,
        [question, use] {
            if (question && question->IsOpenFor(use))
                question->Close({ "Update", true });
        },
        [question, use] {
            if (question && question->IsOpenFor(use) && question->spinner())
                question->spinner()->HideSpinner();
            // Shown whether or not the question is still open, so a failure isn't lost when the
            // user has closed it.
            ScreenPopups::ShowMessage("ERROR CREATING MATCH", ScreenPopups::tryAgain);
        });
}

}
