/*
 * Shows a running match as two team lists and lets the user edit or end it. OnLayerStart takes the
 * match from the layer's arguments, subscribes to match and profile changes and draws the live
 * record if there is one. Each change runs through OnMatchUpdate, which repaints the rows already
 * there and then reads the profiles; their answers come back through OnProfile to Show. The match
 * on display is held in _shown, because the row pool refers to its members between updates.
 * OnLayerEnd removes both listeners.
 */
#include "screens/live/StatsController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/ViewObject.h"
#include "screens/common/RowTemplate.h"
#include "screens/common/ScreenPopups.h"
#include "shell/LayerManager.h"
#include "shell/LayerTemplates.h"
#include "shell/PopupOverlayController.h"

#include <algorithm>

namespace ZELK {

StatsController::StatsController()
    : _rows([this] { return MakeRow(); })
{
}

void StatsController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("teamAList", teamAList);
    settings.Reference("teamBList", teamBList);
    settings.Reference("livesA", livesA);
    settings.Reference("livesB", livesB);
    settings.Field("statInfoTemplate", statInfoTemplate);
    settings.Reference("titleText", titleText);
    settings.Reference("endMatchButton", endMatchButton);
    settings.Method("OnClickEdit", [this] { OnClickEdit(); });
    settings.Method("OnClickBack", [this] { OnClickBack(); });
    settings.Method("OnClickEndMatch", [this] { OnClickEndMatch(); });
}

void StatsController::OnLayerStart(const LayerParameter& args)
{
    NavbarLayerController::OnLayerStart(args);
    auto* database = FirebaseDatabaseHandler::Instance();
    matchId = database ? database->currentMatchId : std::string();
    match = args.Shared<Schema::Match>("Match");
    // A match passed by value is copied, so this layer owns what it shows; one passed as a shared
    // pointer stays the same object.
    if (!match)
        if (const auto* given = args.Find<Schema::Match>("Match"))
            match = std::make_shared<Schema::Match>(*given);
    _rows.ReleaseAll();
    if (titleText)
        titleText->SetText(match ? match->name : std::string());
    ShowEndMatchButton();
    if (!database)
        return;
    if (!_listening) {
        // The listeners hold a Ref and test it, so a call that comes after this component is
        // destroyed does nothing.
        Platform::Ref<StatsController> self(this);
        _listener = database->onMatchUpdate.Add([self](const Schema::Match& record) {
            if (self)
                self->OnMatchUpdate(record);
        });
        _profileListener = database->profiles().onProfileChanged.Add([self](const std::vector<std::string>& userIds) {
            // Repaints only if a changed profile belongs to a member of this match; without the
            // test, a name changed elsewhere would start a read for each member.
            if (self && self->match && std::any_of(userIds.begin(), userIds.end(), [&](const std::string& id) { return self->match->members.Contains(id); }))
                self->OnMatchUpdate(*self->match);
        });
        _listening = true;
    }
    // Draws the live record at once instead of waiting for its next change.
    if (database->currentMatch)
        OnMatchUpdate(*database->currentMatch);
}

void StatsController::OnLayerResume(const LayerParameter& args)
{
    if (args.Contains("Exit"))
        GoBack();
}

void StatsController::OnLayerEnd(const LayerParameter& args)
{
    NavbarLayerController::OnLayerEnd(args);
    if (auto* database = FirebaseDatabaseHandler::Instance(); database && _listening) {
        database->onMatchUpdate.Remove(_listener);
        database->profiles().onProfileChanged.Remove(_profileListener);
    }
    _listening = false;
}

std::string StatsController::StatusName(Schema::Status status)
{
    switch (status) {
    case Schema::Status::Alive:
        return "Alive";
    case Schema::Status::Wounded:
        return "Wounded";
    case Schema::Status::Healing:
        return "Healing";
    case Schema::Status::Dead:
        return "Dead";
    }
    return std::to_string(static_cast<std::int32_t>(status));
}

void StatsController::OnMatchUpdate(const Schema::Match& record)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    // Compares addresses, not contents: the live record is shared, a record already shown is kept,
    // and any other is copied because the caller's reference may not outlive this call.
    if (database && database->currentMatch.get() == &record)
        _shown = database->currentMatch;
    else if (_shown.get() != &record)
        _shown = std::make_shared<Schema::Match>(record);
    match = _shown;
    if (livesA)
        livesA->SetText("LIVES: " + std::to_string(match->livesA));
    if (livesB)
        livesB->SetText("LIVES: " + std::to_string(match->livesB));
    ShowEndMatchButton();

    // Begin starts a new fill and returns its number. The callbacks below carry that number back,
    // so the pool can tell answers to this update from those to an earlier one.
    std::uint64_t fill = _rows.Begin(match->members);
    _rows.ForEachRow([this](const std::string&, StatInfo& row, const Schema::Match::MatchUser& member) { Show(row, row.name(), member); });
    if (match->members.Empty() || !database)
        return;
    Platform::Ref<StatsController> self(this);
    for (const auto& [userId, member] : match->members) {
        database->profiles().Get(
            userId,
            // Init-captures: clang 14 cannot capture a structured binding by name.
            [self, fill, id = userId](std::optional<Schema::User> profile) {
                if (self)
                    self->OnProfile(fill, id, &profile);
            },
            [self, fill, id = userId] {
                if (self)
                    self->OnProfile(fill, id, nullptr);
            });
    }
}

// profile has three cases: null when the read failed, an empty optional when the user has no
// profile, else the profile itself. A failed read is still reported to the pool, so that it can
// count as answered.
void StatsController::OnProfile(std::uint64_t fill, const std::string& userId, const std::optional<Schema::User>* profile)
{
    auto answer = _rows.Receive(fill, userId, profile != nullptr);
    // Reading profile here relies on the pool returning no row for a failed read.
    if (answer.row)
        Show(*answer.row, profile->has_value() ? (*profile)->name : std::string(unknownPlayer), *answer.member);
}

void StatsController::Show(StatInfo& row, const std::string& name, const Schema::Match::MatchUser& member)
{
    row.SetInfo(name, StatusName(member.status), std::to_string(member.deaths));
    row.SetStatusChip(member.status);
    const auto& list = member.team == Schema::Team::B ? teamBList : member.team == Schema::Team::A ? teamAList
                                                                                                   : Platform::Ref<Platform::ScrollList>();
    Platform::ViewObject* content = list ? list->content.Get() : nullptr;
    // A member of neither team is listed nowhere.
    if (!content) {
        // The row is only hidden, so it can come back with a later update if the member gets a
        // team.
        row.Owner().SetActive(false);
        return;
    }
    // A row that changes lists goes after the rows already there.
    if (row.Owner().Parent() != content)
        row.Owner().SetParent(content);
    row.Owner().SetActive(true);
}

StatInfo* StatsController::MakeRow()
{
    // New rows start under team A's list; Show moves them to the member's own list.
    return InstantiateRow<StatInfo>(GetScene(), statInfoTemplate, teamAList ? teamAList->content.Get() : nullptr);
}

void StatsController::OnClickEdit()
{
    // "OnGoing" tells the lobby to leave its status checks out; without it the lobby would hand a
    // running match straight back to the statistics.
    if (auto* manager = CurrentLayerManager())
        manager->PushLayer(lobbyPanel, { "Match", match, "MatchID", matchId, "OnGoing", true });
}

void StatsController::OnClickBack()
{
    if (auto* manager = CurrentLayerManager())
        manager->PopLayer({ "Update", true });
}

void StatsController::ShowEndMatchButton()
{
    if (endMatchButton)
        endMatchButton->Owner().SetActive(match && match->statusCode == Schema::MatchStatus::OnGoing);
}

std::string StatsController::EndMatchQuestion(const std::string& matchName)
{
    return "End " + matchName + "? Players can no longer capture, heal or respawn.";
}

void StatsController::OnClickEndMatch()
{
    if (!match || matchId.empty())
        return;
    Platform::Ref<StatsController> self(this);
    ScreenPopups::Show(PopupContent("END MATCH", EndMatchQuestion(match->name), std::nullopt, false, "", Platform::ContentType::Standard,
        "END MATCH",
        [self](PopupOverlayController& popup) {
            if (self)
                self->OnConfirmEndMatch(popup);
        },
        "CANCEL", {}));
}

void StatsController::OnConfirmEndMatch(PopupOverlayController& popup)
{
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    // The busy indicator keeps a second tap from sending a second write.
    if (popup.spinner())
        popup.spinner()->ShowSpinner();
    Platform::Ref<PopupOverlayController> question(&popup);
    // A popup can be used again for another question. Keeping the mark of this use lets a late
    // answer find out that its question is gone.
    auto use = popup.CurrentUse();
    auto finish = [question, use](bool succeeded) {
        if (!question || !question->IsOpenFor(use))
            return;
        if (question->spinner())
            question->spinner()->HideSpinner();
        if (succeeded) {
            question->Close({ "Update", true });
            return;
        }
        // The question is left open after a failure, with its spinner hidden, so the user can
        // confirm again.
        ScreenPopups::Show(PopupContent("CANNOT END MATCH", ScreenPopups::tryAgain, std::nullopt, false, "", Platform::ContentType::Standard,
            "OK", [](PopupOverlayController& error) { error.Close({ "Close", true }); }, "", {}));
    };
    database->SetMatchStatus(
        matchId, Schema::MatchStatus::Completed, [finish] { finish(true); }, [finish] { finish(false); });
}

}
