/*
 * Runs the lobby of a match: members stand in three lists by team, can be moved, removed or given
 * a role, and the match can be started. OnLayerStart chooses the match and subscribes; each change
 * passes through OnMatchUpdate, which first acts on the status and then calls Fill. Fill reuses
 * rows and asks for profiles, whose answers reach OnProfile. A start goes from OnClickConfirmStart
 * through a popup and OnLayerResume to OnClickStartMatch, and ends in OnMatchOnGoing, which puts
 * the statistics in the lobby's place.
 */
#include "screens/matches/MatchDetailController.h"

#include "backend/FirebaseDatabaseHandler.h"
#include "platform/core/Log.h"
#include "platform/json/Configuration.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "screens/common/RowTemplate.h"
#include "screens/common/ScreenPopups.h"
#include "screens/matches/PlayerRowOrder.h"
#include "screens/matches/QRCodeUtilities.h"
#include "shell/LayerManager.h"
#include "shell/LayerTemplates.h"
#include "shell/PopupOverlayController.h"

#include <algorithm>

namespace ZELK {

using Schema::Team;

namespace {
// The popup puts this key into its closing arguments and OnLayerResume looks for it, which is how
// a confirmed start is told from any other return to the lobby.
constexpr const char* startConfirmedKey = "StartConfirmed";
}

MatchDetailController::MatchDetailController()
    : _rows([this] { return MakeRow(); })
{
    // A released row may later serve another member, so a selection on it has to be dropped first.
    _rows.onRelease = [this](PlayerInfo& row) { Forget(row); };
}

void MatchDetailController::Describe(Platform::SettingVisitor& settings)
{
    NavbarLayerController::Describe(settings);
    settings.Reference("matchName", matchName);
    settings.Reference("spinnerStart", spinnerStart);
    settings.Reference("overlay", overlay);
    settings.Reference("unassignedList", unassignedList);
    settings.Reference("teamAList", teamAList);
    settings.Reference("teamBList", teamBList);
    settings.Field("playerInfoTemplate", playerInfoTemplate);
    settings.Reference("unassignedCanvasGroup", unassignedCanvasGroup);
    settings.Reference("teamACanvasGroup", teamACanvasGroup);
    settings.Reference("teamBCanvasGroup", teamBCanvasGroup);
    settings.Reference("contentCanvasGroup", contentCanvasGroup);
    settings.Reference("startButton", startButton);
    settings.Reference("startNotice", startNotice);
    settings.Reference("unassignedCount", unassignedCount);
    settings.Reference("teamACount", teamACount);
    settings.Reference("teamBCount", teamBCount);
    settings.Field("apiEndpoint", apiEndpoint);
    settings.Method("OnClickSwitchTeamUnassigned", [this] { OnClickSwitchTeam(Team::Unassigned); });
    settings.Method("OnClickSwitchTeamA", [this] { OnClickSwitchTeam(Team::A); });
    settings.Method("OnClickSwitchTeamB", [this] { OnClickSwitchTeam(Team::B); });
    settings.Method("OnClickAssignRole", [this] { OnClickAssignRole(); });
    // The layout's OnClickStartMatch leads to the confirmation; the method of that name is called
    // from OnLayerResume once the popup was confirmed.
    settings.Method("OnClickStartMatch", [this] { OnClickConfirmStart(); });
    settings.Method("OnClickSettings", [this] { OnClickSettings(); });
    settings.Method("OnClickGenerateQRA", [this] { OnClickGenerateQR(Team::A); });
    settings.Method("OnClickGenerateQRB", [this] { OnClickGenerateQR(Team::B); });
}

void MatchDetailController::OnLayerStart(const LayerParameter& args)
{
    NavbarLayerController::OnLayerStart(args);
    auto* database = FirebaseDatabaseHandler::Instance();
    matchId = args.Text("MatchID").value_or(std::string());
    match = nullptr;
    if (auto shared = args.Shared<Schema::Match>("Match"))
        match = shared;
    else if (const auto* given = args.Find<Schema::Match>("Match"))
        match = std::make_shared<Schema::Match>(*given);
    // With no match given, the live one is taken together with its id, so that the two belong to
    // the same match.
    if (!match && database) {
        match = database->currentMatch;
        matchId = database->currentMatchId;
    }
    // The methods below dereference match without a test, so it must not stay null.
    if (!match)
        match = std::make_shared<Schema::Match>();
    // Only the key's presence counts, not its value. It has to be read before InitializeView,
    // which shows the content at once for a running match.
    isOnGoing = args.Contains("OnGoing");
    _handedOver = false;
    apiEndpoint = Platform::Configuration::Current().GetString("apiEndpoint", apiEndpoint);

    InitializeView();
    ShowOverlay(true);
    if (database && !_listening) {
        Platform::Ref<MatchDetailController> self(this);
        _listener = database->onMatchUpdate.Add([self](const Schema::Match& record) {
            if (self)
                self->OnMatchUpdate(record);
        });
        _profileListener = database->profiles().onProfileChanged.Add([self](const std::vector<std::string>& userIds) {
            if (self && self->match && std::any_of(userIds.begin(), userIds.end(), [&](const std::string& id) { return self->match->members.Contains(id); }))
                self->OnMatchUpdate(*self->match);
        });
        _listening = true;
    }
    // The first draw uses the match in hand. On standby this is also what makes the content
    // visible, since InitializeView has hidden it.
    OnMatchUpdate(*match);
}

void MatchDetailController::OnLayerResume(const LayerParameter& args)
{
    NavbarLayerController::OnLayerResume(args);
    // What changed while another layer covered the lobby is acted on now: a match
    // started meanwhile hands over, one that ended closes the lobby. A confirmed
    // start looks at the latest record itself.
    if (args.Contains(startConfirmedKey))
        OnClickStartMatch();
    else
        OnMatchUpdate(LatestMatch());
}

// Prefers the live record, but only if its id is this lobby's, as the service may be following
// another match by now. The reference points into a shared record, so it is for use at once and
// not for keeping.
const Schema::Match& MatchDetailController::LatestMatch() const
{
    if (auto* database = FirebaseDatabaseHandler::Instance(); database && database->currentMatch && database->currentMatchId == matchId)
        return *database->currentMatch;
    return *match;
}

void MatchDetailController::OnLayerEnd(const LayerParameter& args)
{
    NavbarLayerController::OnLayerEnd(args);
    if (auto* database = FirebaseDatabaseHandler::Instance(); database && _listening) {
        database->onMatchUpdate.Remove(_listener);
        database->profiles().onProfileChanged.Remove(_profileListener);
    }
    _listening = false;
}

void MatchDetailController::InitializeView()
{
    ToggleButtons(Team::Unassigned, false);
    ToggleButtons(Team::A, false);
    ToggleButtons(Team::B, false);
    if (contentCanvasGroup) {
        contentCanvasGroup->SetAlpha(isOnGoing ? 1.0f : 0.0f);
        contentCanvasGroup->interactable = isOnGoing;
        contentCanvasGroup->blocksRaycasts = isOnGoing;
    }
    if (startButton)
        startButton->Owner().SetActive(!isOnGoing);
    if (spinnerStart)
        spinnerStart->HideSpinner();
    // Cleared before the rows are released, so Forget finds no selection left to undo.
    if (currentPlayerInfo)
        currentPlayerInfo->setSelected(false);
    currentPlayerInfo = nullptr;
    _rows.ReleaseAll();
}

void MatchDetailController::ShowOverlay(bool shown)
{
    if (overlay)
        overlay->SetActive(shown);
}

void MatchDetailController::OnMatchUpdate(const Schema::Match& record)
{
    // The live record is kept by the service in one object; any other is copied so
    // that the rows' look-ups never point into a record someone else changes.
    auto* database = FirebaseDatabaseHandler::Instance();
    if (database && database->currentMatch.get() == &record)
        match = database->currentMatch;
    else if (match.get() != &record)
        match = std::make_shared<Schema::Match>(record);

    // Opened from the running match, the lobby neither hands over nor closes on a status; it just
    // refreshes its lists.
    if (!isOnGoing) {
        switch (match->statusCode) {
        case Schema::MatchStatus::OnStandby:
            if (contentCanvasGroup) {
                contentCanvasGroup->SetAlpha(1);
                contentCanvasGroup->interactable = true;
                contentCanvasGroup->blocksRaycasts = true;
            }
            break;
        case Schema::MatchStatus::OnGoing:
            // Nothing is drawn here, as the statistics are about to replace this layer. If the
            // lobby is covered, the hand-over does not happen and OnLayerResume tries again.
            OnMatchOnGoing();
            return;
        default:
            // Covered, the lobby would close the layer above it instead: it goes
            // back when it is resumed.
            if (IsTopLayer())
                GoBack();
            break;
        }
    }
    Platform::Log::Info("OnMatchUpdate " + std::to_string(match->members.Size()));
    if (matchName)
        matchName->SetText(match->name);
    ShowStartReadiness();
    ShowCounts();
    Fill();
}

void MatchDetailController::Fill()
{
    // Keeps the filled record alive for the pool. match may be replaced by an update that returns
    // before the next Fill, and the pool would then look up members in a freed record.
    _filled = match;
    std::uint64_t fill = _rows.Begin(_filled->members);
    // Rows kept from earlier fills move to the list of their member's latest team at
    // once; their names are refreshed when the profiles answer.
    _rows.ForEachRow([this](const std::string&, PlayerInfo& row, const Schema::Match::MatchUser& member) {
        if (row.team != member.team) {
            row.team = member.team;
            PlaceRow(row, member.team);
        }
        row.SetRole(member.role);
    });
    // Without members no profile is read, so no answer would ever take the overlay away.
    if (match->members.Empty()) {
        ShowOverlay(false);
        return;
    }
    auto* database = FirebaseDatabaseHandler::Instance();
    if (!database)
        return;
    Platform::Ref<MatchDetailController> self(this);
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

// Brings one profile answer into its row. A null profile means a failed read, an empty optional a
// user without a profile; the pool hears of both, so that a failure can also complete the fill.
void MatchDetailController::OnProfile(std::uint64_t fill, const std::string& userId, const std::optional<Schema::User>* profile)
{
    auto answer = _rows.Receive(fill, userId, profile != nullptr);
    if (PlayerInfo* row = answer.row) {
        Platform::Log::Info((answer.created ? "new playerInfo " : "cache playerInfo ") + std::to_string(answer.position));
        const std::string& name = profile->has_value() ? (*profile)->name : std::string(unknownPlayer);
        row->SetInfo(userId, name, answer.member->team);
        row->SetRole(answer.member->role);
        Platform::Ref<MatchDetailController> self(this);
        Platform::Ref<PlayerInfo> target(row);
        if (auto* button = row->button()) {
            // The same row passes here on each refresh. Without the removal, three refreshes would
            // leave three listeners and one tap would run the handler three times.
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([self, target] {
                if (self && target)
                    self->OnClickPlayerInfo(*target);
            });
        }
        if (row->closeButton) {
            row->closeButton->onClick.RemoveAllListeners();
            row->closeButton->onClick.AddListener([self, target] {
                if (self && target)
                    self->OnClickRemovePlayer(*target);
            });
        }
        PlaceRow(*row, answer.member->team);
        row->Owner().SetActive(true);
    }
    // Outside the row's branch, since the last answer may bring no row and the overlay must go all
    // the same.
    if (answer.fillComplete)
        ShowOverlay(false);
}

// Any team but A and B counts as unassigned, as in ShowCounts and ToggleButtons. The result is
// null if the layout has no such list.
Platform::ViewObject* MatchDetailController::ListContent(Team team) const
{
    const auto& list = team == Team::A ? teamAList : team == Team::B ? teamBList
                                                                     : unassignedList;
    return list ? list->content.Get() : nullptr;
}

void MatchDetailController::PlaceRow(PlayerInfo& row, Team team)
{
    Platform::ViewObject* content = ListContent(team);
    if (content && row.Owner().Parent() != content)
        row.Owner().SetParent(content);
    _orderChanged = true;
}

// Orders the lists at most once per update: if 20 profiles answer between two updates, the flag is
// set 20 times and the lists are ordered once.
void MatchDetailController::OnUpdate()
{
    NavbarLayerController::OnUpdate();
    if (!_orderChanged)
        return;
    _orderChanged = false;
    PlayerRowOrder::Apply({ ListContent(Team::Unassigned), ListContent(Team::A), ListContent(Team::B) });
}

// Counts from the record, so the numbers do not wait for the profiles. Slot 0 is unassigned, 1 is
// team A and 2 team B: two members in A and one in B give "0 players", "2 players" and "1 player".
void MatchDetailController::ShowCounts()
{
    int counts[3] {};
    for (const auto& [userId, member] : match->members)
        ++counts[member.team == Team::A ? 1 : member.team == Team::B ? 2
                                                                     : 0];
    auto show = [](const Platform::Ref<Platform::Text>& label, int count) {
        if (label)
            label->SetText(std::to_string(count) + (count == 1 ? " player" : " players"));
    };
    show(unassignedCount, counts[0]);
    show(teamACount, counts[1]);
    show(teamBCount, counts[2]);
}

PlayerInfo* MatchDetailController::MakeRow()
{
    return InstantiateRow<PlayerInfo>(GetScene(), playerInfoTemplate, ListContent(Team::Unassigned));
}

// Called by the pool for a row it releases. Only the selected row has anything to undo: its team's
// buttons go and the selection is cleared.
void MatchDetailController::Forget(PlayerInfo& row)
{
    if (currentPlayerInfo.Get() != &row)
        return;
    ToggleButtons(row.team, false);
    row.setSelected(false);
    currentPlayerInfo = nullptr;
}

// Sets a team's button group to shown or hidden, despite the name. Alpha alone would leave an
// invisible group that still takes taps, so interactable and blocksRaycasts change with it.
void MatchDetailController::ToggleButtons(Team team, bool visible)
{
    const auto& group = team == Team::A ? teamACanvasGroup : team == Team::B ? teamBCanvasGroup
                                                                             : unassignedCanvasGroup;
    if (!group)
        return;
    group->interactable = visible;
    group->blocksRaycasts = visible;
    group->SetAlpha(visible ? 1.0f : 0.0f);
}

// Shows only the buttons of the row's team. The old selection is cleared before the new one is
// set, so tapping the selected row again leaves it selected.
void MatchDetailController::OnClickPlayerInfo(PlayerInfo& row)
{
    const Team teams[] = { Team::Unassigned, Team::A, Team::B };
    for (Team team : teams)
        ToggleButtons(team, team == row.team);
    if (currentPlayerInfo)
        currentPlayerInfo->setSelected(false);
    row.setSelected(true);
    currentPlayerInfo = &row;
}

// Moves the selected row at once, without waiting for the write. If a later record still has the
// member in the old team, Fill sees the difference to row.team and moves the row back.
void MatchDetailController::OnClickSwitchTeam(Team target)
{
    PlayerInfo* row = currentPlayerInfo.Get();
    if (!row)
        return;
    ToggleButtons(row->team, false);
    if (auto* database = FirebaseDatabaseHandler::Instance())
        database->SetTeam(matchId, row->id(), target, {}, {});
    PlaceRow(*row, target);
    row->team = target;
    row->setSelected(false);
}

void MatchDetailController::OnClickRemovePlayer(PlayerInfo& row)
{
    Platform::Log::Info("Remove Player");
    row.Owner().SetActive(false);
    ToggleButtons(row.team, false);
    if (auto* database = FirebaseDatabaseHandler::Instance())
        database->RemoveUserFromMatch(matchId, row.id(), {}, {});
}

void MatchDetailController::OnClickAssignRole()
{
    if (!currentPlayerInfo)
        return;
    // The name goes along because the match holds its members by id and the overlay reads no
    // profiles.
    if (auto* manager = CurrentLayerManager())
        manager->PushLayer(roleOverlay, { "Match", match, "UserID", currentPlayerInfo->id(), "PlayerName", currentPlayerInfo->playerName });
}

bool MatchDetailController::IsReadyToStart(const Schema::Match& record)
{
    return record.startingLives > 0 && record.HasMapCenter();
}

void MatchDetailController::ShowStartReadiness()
{
    bool ready = IsReadyToStart(*match);
    if (startButton)
        startButton->interactable = ready;
    if (startNotice)
        startNotice->SetText(ready ? "" : notReadyToStart);
}

void MatchDetailController::OnClickConfirmStart()
{
    if (!IsReadyToStart(*match))
        return;
    std::string question = "Start " + match->name + " with " + std::to_string(match->startingLives) + " lives per team?";
    // The popup closes first; the lobby starts the match once it is the top layer again,
    // so that the hand-over to the statistics finds it there.
    ScreenPopups::Show(PopupContent("START MATCH", std::move(question), std::nullopt, false, "", Platform::ContentType::Standard,
        "START", [](PopupOverlayController& popup) { popup.Close({ startConfirmedKey, true }); }, "CANCEL", {}));
}

void MatchDetailController::OnClickStartMatch()
{
    auto* database = FirebaseDatabaseHandler::Instance();
    // A visible spinner means a start is already being written, so a second call is dropped.
    if (!database || (spinnerStart && spinnerStart->IsShown()))
        return;
    // Starting writes both teams' lives: it is only ever done to a match on standby.
    const Schema::Match& latest = LatestMatch();
    // The status may have changed while the popup was open. OnMatchUpdate then does what the new
    // status asks for, such as handing over if the match already runs.
    if (latest.statusCode != Schema::MatchStatus::OnStandby) {
        OnMatchUpdate(latest);
        return;
    }
    if (spinnerStart)
        spinnerStart->ShowSpinner();
    Platform::Ref<MatchDetailController> self(this);
    // latest is read only before this call returns; the callbacks hold self alone, since the
    // record may be gone when they run.
    database->StartMatch(
        matchId, latest.startingLives,
        [self] {
            if (!self)
                return;
            if (self->spinnerStart)
                self->spinnerStart->HideSpinner();
            self->OnMatchOnGoing();
        },
        [self] {
            if (self && self->spinnerStart)
                self->spinnerStart->HideSpinner();
            ScreenPopups::ShowMessage("CANNOT START MATCH", ScreenPopups::tryAgain);
        });
}

void MatchDetailController::OnMatchOnGoing()
{
    // Starting reaches here twice, through the completion and through the update; the
    // lobby hands over once, and only while it is still the top layer.
    auto* manager = CurrentLayerManager();
    if (_handedOver || !manager || manager->GetCurrentLayer() != this)
        return;
    // Set only when the replacement goes ahead, so a call made while the lobby is covered leaves a
    // later one free to do it.
    _handedOver = true;
    Platform::Log::Info("Match ongoing");
    manager->ReplaceLayer(statsPanel, { "MatchID", matchId, "Match", match });
}

void MatchDetailController::OnClickSettings()
{
    if (auto* manager = CurrentLayerManager())
        manager->PushLayer(settingsPanel, { "MatchID", matchId, "Match", match });
}

void MatchDetailController::OnClickGenerateQR(Team team)
{
    MatchQRData data { match->name, matchId, static_cast<std::int32_t>(team) };
    auto texture = QRCodeUtilities::GenerateQRCode(data.Payload(), qrQuietZone);
    if (!texture)
        return;
    std::string link = Platform::Url::Normalize(data.JoinLink(apiEndpoint));
    // Only a link that parses as a web address is requested; the overlay opens with the link in
    // either case.
    if (auto parsed = Platform::Url::Parse(link); parsed && parsed->IsWeb()) {
        Platform::HttpRequest request;
        request.url = link;
        // The endpoint learns of the code; whatever it answers changes nothing here.
        Platform::HttpClient::Shared().Send(std::move(request));
    }
    if (auto* manager = CurrentLayerManager())
        manager->PushLayer(qrOverlay, { "Title", match->name, "Texture", texture, "URL", link, "TeamName", std::string(team == Team::A ? "Team A" : "Team B") });
}

}
