// The match lobby over the embedded backend: the three lists, selecting, moving
// and removing members, roles, the hand-over to the statistics when the match runs,
// and starting it.
#include "ScreenTestSupport.h"

#include "platform/ui/Dropdown.h"
#include "screens/live/StatsController.h"
#include "screens/matches/AssignRoleOverlayController.h"
#include "screens/matches/MatchDetailController.h"
#include "screens/matches/MatchSettingsController.h"
#include "screens/matches/PlayerInfo.h"
#include "screens/matches/ZonesController.h"
#include "shell/NavbarController.h"

#include <algorithm>

using namespace ScreenTesting;
using ZELK::AssignRoleOverlayController;
using ZELK::MatchDetailController;
using ZELK::PlayerInfo;
using ZELK::StatsController;
using Team = ZELK::Schema::Team;

namespace {

using Names = std::vector<std::string>;

// Fixture that drives the lobby through the store and the layer stack. A test first writes its
// match, since OpenFromNavbar waits for that match to go live, then acts through taps or handlers
// and compares the lists, the stack and the stored JSON. The helpers that read rows go through the
// lobby field, so they work only after OpenFromNavbar has set it.
class MatchDetailControllerTest : public ScreenTest {
protected:
    static constexpr const char* matchId = "-Nspring";

    // The match with these members (user id, team, role), each with a profile named
    // after the user unless the id starts with "ghost".
    void SeedMatch(const std::vector<std::tuple<std::string, int, int>>& members, int status = 0,
        const std::string& rules = "\"startingLives\":25,\"mapCenterLat\":48.85,\"mapCenterLong\":2.35")
    {
        // The opening brace is already in the string, so a size above 1 means a member has been
        // written and a comma is due. One member { "u1", 0, 2 } gives {"u1":{"team":0,"role":2}
        // with the outer brace still open; it is closed when the match is written.
        std::string json = "{";
        for (const auto& [userId, team, role] : members) {
            json += (json.size() > 1 ? "," : "") + ("\"" + userId + "\":{\"team\":" + std::to_string(team) + ",\"role\":" + std::to_string(role) + "}");
            // With a start position of 0, rfind can match only at the front, so this is a prefix
            // test. A ghost member is listed in the match but gets no users record.
            if (userId.rfind("ghost", 0) != 0)
                WriteJson("users/" + userId, "{\"name\":\"Player " + userId + "\"}");
        }
        // The rules text is spliced in as it stands, so it must be one or more "key":value pairs
        // without a leading or trailing comma. Of the two closing braces the first ends members
        // and the second ends the match.
        WriteJson(std::string("matches/") + matchId,
            "{\"name\":\"Spring Cup\",\"statusCode\":" + std::to_string(status) + "," + rules + ",\"members\":" + json + "}}");
    }

    // Signs in, starts the live service on the match and opens the lobby the way the
    // navigation bar's match-status control does.
    MatchDetailController* OpenFromNavbar()
    {
        // A null return reaches the ASSERT_NE in the calling test, which stops there instead of
        // using a lobby that was never opened.
        if (!StartAsAdministrator())
            return nullptr;
        auto* database = ZELK::FirebaseDatabaseHandler::Instance();
        database->StartService(matchId);
        // The bar's control passes no match to the lobby, which takes the live one, so that has to
        // be loaded before the click. The null check comes first because the condition is also
        // polled before any data has arrived.
        EXPECT_TRUE(RunUntil([&] { return database->currentMatch && database->currentMatch->id == matchId; }, "the live match"));
        ZELK::NavbarController::Instance()->OnClickMatchStatus();
        // The field is set before Filled runs, because Filled reads the lobby through it.
        lobby = WaitForTop<MatchDetailController>("the lobby");
        if (lobby) {
            EXPECT_TRUE(Filled());
        }
        return lobby;
    }

    ::testing::AssertionResult Filled()
    {
        // The covering overlay is the sign of loading: it is inactive once the rows are in place,
        // and also for a match that has no members.
        return RunUntil([&] { return !lobby->overlay->ActiveSelf(); }, "the member rows are filled");
    }

    // Names of the active rows, sorted here so that a comparison says who is in a list and nothing
    // about the order on screen. Use Shown where order matters. Inactive children are skipped, so
    // a hidden row does not count as a member.
    static Names Listed(const Platform::Ref<Platform::ScrollList>& list)
    {
        Names names;
        for (auto& child : list->content->Children())
            if (child->ActiveSelf())
                if (auto* row = child->GetComponent<PlayerInfo>())
                    names.push_back(row->playerName);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names as the list shows them, top first, with each row's role.
    static Names Shown(const Platform::Ref<Platform::ScrollList>& list)
    {
        // Reads the label texts in child order and does not sort, so a wrong order on screen fails
        // the comparison.
        Names rows;
        for (auto& child : list->content->Children())
            if (child->ActiveSelf())
                if (auto* row = child->GetComponent<PlayerInfo>())
                    rows.push_back(row->playerNameText->GetText() + " / " + row->roleText->GetText());
        return rows;
    }

    PlayerInfo* RowOf(const std::string& userId) const
    {
        // The cache may hold empty references and rows that are not active, and both are passed
        // over. The result is null for a user without an active row, so a caller that uses it
        // directly must know the user is listed.
        for (const auto& row : lobby->playerInfoCache())
            if (row && row->Owner().ActiveSelf() && row->id() == userId)
                return row.Get();
        return nullptr;
    }

    // Which action groups are shown: unassigned, team A, team B.
    std::vector<bool> Groups() const
    {
        // A group counts as shown only when it is fully opaque and takes input; one that is partly
        // faded, or visible but disabled, reads as false.
        std::vector<bool> shown;
        for (const auto* group : { lobby->unassignedCanvasGroup.Get(), lobby->teamACanvasGroup.Get(), lobby->teamBCanvasGroup.Get() })
            shown.push_back(group->alpha == 1 && group->interactable);
        return shown;
    }

    // START MATCH, then the confirmation's primary button.
    void TapStartAndConfirm()
    {
        {
            // A failed ASSERT here leaves this helper only, not the test that called it, so
            // callers still check for the result they expect afterwards.
            auto tapped = app->driver.Tap("startButton");
            ASSERT_TRUE(tapped) << tapped.message;
        }
        // The primary button belongs to the confirmation, so the popup must be up before it is
        // tapped.
        ASSERT_TRUE(WaitForPopup("START MATCH"));
        {
            auto tapped = app->driver.Tap("primaryButton");
            ASSERT_TRUE(tapped) << tapped.message;
        }
    }

    ::testing::AssertionResult StoreSays(const std::string& path, const std::string& json)
    {
        // Compares the stored text exactly, so numbers are given as "2" and a removed node as an
        // empty string. It polls, since a write started by a tap need not be finished when the tap
        // returns.
        return RunUntil([&] { return ReadJson(path) == json; }, path + " becomes " + json);
    }

    // Not owned by the fixture. A test that opens a second lobby must assign the field again, or
    // the helpers go on reading the earlier one.
    MatchDetailController* lobby { nullptr };
};

TEST_F(MatchDetailControllerTest, MembersAreListedByTeamWithAMissingProfileAsUnknown)
{
    // One member for each way of being placed: team 0 is unassigned, 1 is team A, 2 is team B, and
    // 7 is no known team and falls back to the unassigned list. The ghost is in team A to show
    // that a missing profile does not drop the row.
    SeedMatch({ { "u1", 0, 0 }, { "u2", 1, 0 }, { "u3", 2, 0 }, { "u7", 7, 0 }, { "ghost", 1, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    EXPECT_EQ(lobby->matchId, matchId) << "opened without parameters: the live match";
    EXPECT_EQ(lobby->matchName->GetText(), "Spring Cup");
    EXPECT_EQ(Listed(lobby->unassignedList), (Names { "Player u1", "Player u7" })) << "team 7 is not in a team";
    EXPECT_EQ(Listed(lobby->teamAList), (Names { "Player u2", "Unknown Player" }));
    EXPECT_EQ(Listed(lobby->teamBList), (Names { "Player u3" }));
    EXPECT_FALSE(lobby->startButton->Owner().ActiveSelf() == false) << "standby: the start button is there";
    EXPECT_EQ(lobby->contentCanvasGroup->alpha, 1);

    // Selecting shows the action group of the row's team only; team 7 has none.
    struct Case {
        // The u7 row is selected like the others although no action group appears, so being in the
        // unassigned list is not enough to get the unassigned actions.
        const char* userId;
        std::vector<bool> groups;
    } cases[] = {
        { "u2", { false, true, false } },
        { "u1", { true, false, false } },
        { "u3", { false, false, true } },
        { "u7", { false, false, false } },
    };
    // Null on the first pass, so the check that the earlier row lost its selection and went back
    // to plain white starts with the second row.
    PlayerInfo* previous = nullptr;
    for (const auto& row : cases) {
        PlayerInfo* info = RowOf(row.userId);
        ASSERT_NE(info, nullptr) << row.userId;
        info->button()->Click();
        EXPECT_EQ(Groups(), row.groups) << row.userId;
        EXPECT_TRUE(info->isSelected());
        EXPECT_EQ(info->background->color, info->selectedColor);
        if (previous) {
            EXPECT_FALSE(previous->isSelected()) << "one selected row at a time";
            EXPECT_EQ(previous->background->color, (Platform::Color { 1, 1, 1, 1 }));
        }
        previous = info;
    }
}

// Names that clash are judged across the whole match, not per team: the two Sams are in different
// teams and both still get a suffix, which equals the last four characters of their ids.
TEST_F(MatchDetailControllerTest, RowsAreInNameOrderWithTheirRoleAndMembersWhoShareANameAreToldApart)
{
    // Key order is not name order.
    SeedMatch({ { "u3", 1, 3 }, { "sam0002", 1, 0 }, { "u1", 1, 1 }, { "sam0001", 2, 2 } });
    // Replaces the names SeedMatch gave. By key, team A would read sam0002, u1, u3, that is Sam,
    // Zoe, Ann; by name it must read Ann, Sam, Zoe.
    WriteJson("users/u3/name", "\"Ann\"");
    WriteJson("users/u1/name", "\"Zoe\"");
    WriteJson("users/sam0001/name", "\"Sam\"");
    WriteJson("users/sam0002/name", "\"Sam\"");
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // The expected labels pin the role numbers: 0 is Private, 1 Medic, 2 Squad Leader (in team B)
    // and 3 Commander.
    const Names teamA { "Ann / Commander", "Sam #0002 / Private", "Zoe / Medic" };
    ASSERT_TRUE(RunUntil([&] { return Shown(lobby->teamAList) == teamA; }, "team A in name order"));
    EXPECT_EQ(Shown(lobby->teamBList), (Names { "Sam #0001 / Squad Leader" }));
    // The three counters cover the plural, the singular for exactly 1, and the plural again for 0.
    EXPECT_EQ(lobby->teamACount->GetText(), "3 players");
    EXPECT_EQ(lobby->teamBCount->GetText(), "1 player");
    EXPECT_EQ(lobby->unassignedCount->GetText(), "0 players");

    // A new member joins team B with a name before the others; a new role shows.
    WriteJson(std::string("matches/") + matchId + "/members/abe", "{\"team\":2,\"role\":1}");
    // The profile follows the member in a separate write, so the check below waits for the final
    // order instead of reading the list once.
    WriteJson("users/abe/name", "\"Abe\"");
    WriteJson(std::string("matches/") + matchId + "/members/u1/role", "3");
    ASSERT_TRUE(RunUntil([&] { return Shown(lobby->teamBList) == Names { "Abe / Medic", "Sam #0001 / Squad Leader" }; }, "the new member in order"));
    // Zoe sorts last in team A, so the last row is hers.
    EXPECT_TRUE(RunUntil([&] { return Shown(lobby->teamAList).back() == "Zoe / Commander"; }, "the new role"));
    EXPECT_EQ(lobby->teamBCount->GetText(), "2 players");

    // Once only one Sam is left, no suffix.
    WriteJson(std::string("matches/") + matchId + "/members/sam0002", "null");
    // Removing a member of team A has to relabel a row in team B, so an update cannot be limited
    // to the team that changed.
    ASSERT_TRUE(RunUntil([&] { return Shown(lobby->teamBList) == Names { "Abe / Medic", "Sam / Squad Leader" }; }, "one Sam"));
}

TEST_F(MatchDetailControllerTest, AMatchWithoutMembersShowsNoRows)
{
    // Written by hand because SeedMatch always adds a members object; here the key is absent
    // altogether.
    WriteJson(std::string("matches/") + matchId, "{\"name\":\"Empty Cup\",\"statusCode\":0}");
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // With no rows to fill, the overlay must still go away, or the lobby would stay covered.
    EXPECT_FALSE(lobby->overlay->ActiveSelf());
    EXPECT_TRUE(Listed(lobby->unassignedList).empty());
    EXPECT_TRUE(Listed(lobby->teamAList).empty());
    EXPECT_TRUE(Listed(lobby->teamBList).empty());
}

TEST_F(MatchDetailControllerTest, SwitchingAndRemovingWriteTheMatch)
{
    SeedMatch({ { "u1", 0, 0 }, { "u2", 1, 0 } });
    // Membership is stored twice, in the match and under the user. SeedMatch writes only the
    // first, so the second is added here for the removal to clear.
    WriteJson("joinedMatches/u2/" + std::string(matchId), "true");
    ASSERT_NE(OpenFromNavbar(), nullptr);

    // Calls the handler directly, since no action group is shown while nothing is selected.
    lobby->OnClickSwitchTeam(Team::B);
    EXPECT_TRUE(ReadJson(std::string("matches/") + matchId + "/members/u1/team") == "0") << "nothing selected: nothing written";

    RowOf("u1")->button()->Click();
    {
        auto tapped = app->driver.Tap("content/unassignedColumn/unassignedActions/Buttons/toB");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    EXPECT_TRUE(StoreSays(std::string("matches/") + matchId + "/members/u1/team", "2"));
    EXPECT_EQ(Listed(lobby->teamBList), (Names { "Player u1" })) << "the row moved at once";
    // Moving a member also ends the selection, so a further team or role action needs a new click
    // on a row.
    EXPECT_EQ(Groups(), (std::vector<bool> { false, false, false }));
    EXPECT_FALSE(RowOf("u1")->isSelected());

    {
        // u1 has just left for team B, so the one row in team A is u2 and the path leads to that
        // row's close button.
        auto tapped = app->driver.Tap("content/teamAColumn/teamAList/Content/PlayerInfo/closeButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    EXPECT_TRUE(StoreSays(std::string("matches/") + matchId + "/members/u2", ""));
    // Read once without waiting: by the time the member is gone from the match, the user's own
    // entry must be gone too.
    EXPECT_EQ(ReadJson("joinedMatches/u2/" + std::string(matchId)), "");
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "Remove Player"));
    // Waits until the lists agree with the store, which shows that the update neither brings u2
    // back nor undoes the move of u1.
    EXPECT_TRUE(RunUntil([&] { return Listed(lobby->teamAList).empty() && Listed(lobby->teamBList) == Names { "Player u1" }; },
        "the update shows the stored state"));
}

TEST_F(MatchDetailControllerTest, TheRoleOverlayShowsAndStoresTheRole)
{
    SeedMatch({ { "u1", 1, 2 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    lobby->OnClickAssignRole();
    // An overlay that must not appear gives nothing to wait for, so the test lets some time pass
    // before looking at the top layer.
    Seconds(0.3);
    EXPECT_EQ(Top(), lobby) << "no row selected: no overlay";

    RowOf("u1")->button()->Click();
    {
        auto tapped = app->driver.Tap("content/teamAColumn/teamAActions/Buttons/assignRole");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    auto* overlay = WaitForTop<AssignRoleOverlayController>("the role overlay");
    ASSERT_NE(overlay, nullptr);
    // The dropdown position is the role number itself: stored role 2 selects entry 2, and choosing
    // entry 1 below stores "1".
    EXPECT_EQ(overlay->dropdown->Value(), 2) << "the member's current role";
    EXPECT_EQ(overlay->playerNameText->GetText(), "Player u1") << "the overlay names the member";
    overlay->dropdown->SetValue(1);
    {
        auto tapped = app->driver.Tap("applyButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    EXPECT_TRUE(StoreSays(std::string("matches/") + matchId + "/members/u1/role", "1"));
    EXPECT_TRUE(RunUntil([&] { return Top() == lobby; }, "the overlay closes"));
}

TEST_F(MatchDetailControllerTest, TheRoleOverlayForAFormerMemberWritesNothing)
{
    SeedMatch({ { "u1", 1, 3 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // The overlay is given a match object that no longer has u1, while the store still holds u1
    // with role 3. A write by the overlay would therefore be visible as a changed role.
    auto former = std::make_shared<ZELK::Schema::Match>(*lobby->match);
    former->members.Remove("u1");
    // Layer parameters are passed as alternating names and values; the overlay needs both the
    // match and the user id.
    Stack()->PushLayer("Layers/AssignRoleOverlay", { "Match", former, "UserID", "u1" });
    auto* overlay = WaitForTop<AssignRoleOverlayController>("the role overlay");
    ASSERT_NE(overlay, nullptr);
    // With no member to read the role from, the overlay starts at entry 0 and not at the stored 3.
    EXPECT_EQ(overlay->dropdown->Value(), 0);
    overlay->dropdown->SetValue(1);
    overlay->OnClickApply();
    EXPECT_TRUE(RunUntil([&] { return Top() == lobby; }, "the overlay closes"));
    // Leaves time for a late write to land. The role must then still be 3, not the 1 that was
    // chosen.
    Seconds(0.3);
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/members/u1/role"), "3");
}

TEST_F(MatchDetailControllerTest, FailedWritesSayWhatFailed)
{
    // A key the tree refuses makes every write of the lobby fail.
    const std::string refused = "bad[key";
    SeedMatch({ { "u1", 1, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // The overlay writes under the id of the match it is handed, so a match object with the
    // refused id is enough to make Apply fail.
    auto broken = std::make_shared<ZELK::Schema::Match>(*lobby->match);
    broken->id = refused;

    Stack()->PushLayer("Layers/AssignRoleOverlay", { "Match", broken, "UserID", "u1" });
    auto* overlay = WaitForTop<AssignRoleOverlayController>("the role overlay");
    ASSERT_NE(overlay, nullptr);
    overlay->OnClickApply();
    ASSERT_TRUE(WaitForPopup(AssignRoleOverlayController::failedTitle));
    EXPECT_EQ(Text("descriptionText"), "Please try again.");
    EXPECT_FALSE(overlay->spinner->IsShown()) << "the indicator stops";
    {
        auto tapped = app->driver.Tap("primaryButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    // After a failure the member's overlay is still there once the message is dismissed, so the
    // user can try again; only a successful or pointless Apply closes it.
    EXPECT_TRUE(RunUntil([&] { return Top() == overlay; }, "the overlay stays open"));
    overlay->Close();
    ASSERT_TRUE(RunUntil([&] { return Top() == lobby; }, "the overlay closes"));

    // Starting uses the lobby's own matchId, so it is changed only now, after the lobby has opened
    // and loaded normally.
    lobby->matchId = refused;
    TapStartAndConfirm();
    ASSERT_TRUE(WaitForPopup("CANNOT START MATCH"));
    EXPECT_FALSE(lobby->spinnerStart->IsShown());
}

TEST_F(MatchDetailControllerTest, StartingHandsOverToTheStatisticsOnce)
{
    SeedMatch({ { "u1", 1, 0 }, { "u2", 2, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // Counted with the lobby on top. Replacing the lobby leaves the number unchanged, while
    // pushing the statistics over it would add one.
    std::size_t layers = Stack()->LayerCount();
    TapStartAndConfirm();
    auto* stats = WaitForTop<StatsController>("the statistics");
    ASSERT_NE(stats, nullptr);
    // Gives a second hand-over time to show up before the stack and the log are checked.
    Seconds(0.5);
    EXPECT_EQ(Top(), stats);
    EXPECT_EQ(Stack()->LayerCount(), layers) << "the lobby was replaced, once";
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/statusCode"), "1");
    // Both teams begin with the startingLives from SeedMatch's default rules, 25.
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/livesA"), "25");
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/livesB"), "25");
    auto lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.text == "Match ongoing"; }), 1);
}

TEST_F(MatchDetailControllerTest, StartMatchWaitsForLivesAndACentreAndAsksFirst)
{
    SeedMatch({ { "u1", 1, 0 } }, 0, "\"startingLives\":0,\"mapCenterLat\":48.85,\"mapCenterLong\":2.35");
    ASSERT_NE(OpenFromNavbar(), nullptr);
    const std::string match = std::string("matches/") + matchId;

    // Each rule the new match leaves at 0 keeps the start closed, and the lobby says why.
    struct Case {
        // The rows build on each other, each changing one value. Lives go 0, then 30; the centre
        // then goes from (48.85, 2.35) to (0, 2.35), to (0, 0) and to (48.85, 0). Only both
        // coordinates at 0 count as unset, so a centre on the equator or the zero meridian is
        // accepted. The last row must leave the match ready for the steps that follow.
        const char* comment;
        const char* path;
        const char* value;
        bool ready;
    } cases[] = {
        { "no starting lives", "/startingLives", "0", false },
        { "lives and a centre", "/startingLives", "30", true },
        { "a centre on the equator", "/mapCenterLat", "0", true },
        { "the centre at (0, 0)", "/mapCenterLong", "0", false },
        { "both set again", "/mapCenterLat", "48.85", true },
    };
    for (const auto& row : cases) {
        WriteJson(match + row.path, row.value);
        // Waits for the button and not just for the store, because the lobby learns of the change
        // through an update.
        ASSERT_TRUE(RunUntil([&] { return ReadJson(match + row.path) == row.value && lobby->match && lobby->startButton->interactable == row.ready; },
            row.comment));
        EXPECT_EQ(lobby->startNotice->GetText(), row.ready ? "" : MatchDetailController::notReadyToStart) << row.comment;
        if (!row.ready) {
            // Calling the handler goes past the disabled button, so this checks that the handler
            // tests the rules itself.
            lobby->OnClickConfirmStart();
            Seconds(0.3);
            EXPECT_EQ(Top(), lobby) << row.comment << ": no confirmation";
        }
    }

    // Ready: one question with the name and the lives; CANCEL writes nothing.
    {
        auto tapped = app->driver.Tap("startButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    ASSERT_TRUE(WaitForPopup("START MATCH"));
    EXPECT_EQ(Text("descriptionText"), "Start Spring Cup with 30 lives per team?");
    {
        auto tapped = app->driver.Tap("secondaryButton");
        ASSERT_TRUE(tapped) << tapped.message;
    }
    ASSERT_TRUE(RunUntil([&] { return Top() == lobby; }, "the question closes"));
    // Time for a wrongly sent start to reach the store before the status is read.
    Seconds(0.5);
    EXPECT_EQ(ReadJson(match + "/statusCode"), "0");

    // Cancelling must leave the lobby usable: the same question can be asked again and confirmed.
    TapStartAndConfirm();
    EXPECT_TRUE(StoreSays(match + "/statusCode", "1"));
    EXPECT_EQ(ReadJson(match + "/livesA"), "30");
    EXPECT_NE(WaitForTop<StatsController>("the statistics"), nullptr);
}

TEST_F(MatchDetailControllerTest, TheBarsLobbyReturnsToTheLobbyInTheStackSoBackLeadsWhereTheUserCameFrom)
{
    SeedMatch({ { "u1", 1, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // The number of layers under the lobby, which is where going back must end.
    std::size_t below = Stack()->LayerCount() - 1;
    lobby->OnClickSettings();
    auto* settings = WaitForTop<ZELK::MatchSettingsController>("the settings");
    ASSERT_NE(settings, nullptr);
    settings->OnClickZones();
    ASSERT_NE(WaitForTop<ZELK::ZonesController>("the zone list"), nullptr);

    ZELK::NavbarController::Instance()->OnClickMatchStatus();
    // The comparison is by pointer, so it holds only if the bar uncovers the existing lobby,
    // dropping the settings and the zones, instead of opening another.
    ASSERT_TRUE(RunUntil([&] { return Top() == lobby; }, "the lobby is the top again"));
    EXPECT_EQ(Stack()->LayerCount(), below + 1) << "no second lobby on the stack";
    Seconds(0.6);

    TapStartAndConfirm();
    auto* stats = WaitForTop<StatsController>("the statistics");
    ASSERT_NE(stats, nullptr);
    // The statistics took the lobby's place, so a single step back lands on the matches screen and
    // not on a lobby.
    ZELK::NavbarController::Instance()->GoBack();
    EXPECT_TRUE(RunUntil([&] { return TopAs<ZELK::MatchesController>() != nullptr; }, "back where the lobby was opened from"));
    EXPECT_EQ(Stack()->LayerCount(), below);
}

TEST_F(MatchDetailControllerTest, TheStatusOfAnUpdateDecidesOutsideOnGoingMode)
{
    SeedMatch({ { "u1", 1, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    std::size_t layers = Stack()->LayerCount();

    // Completed: back to the screen beneath.
    WriteJson(std::string("matches/") + matchId + "/statusCode", "2");
    ASSERT_TRUE(RunUntil([&] { return Top() != lobby; }, "the lobby is popped"));
    EXPECT_EQ(Stack()->LayerCount(), layers - 1);

    // On-going, from an update alone: the statistics replace the lobby.
    WriteJson(std::string("matches/") + matchId + "/statusCode", "0");
    // Lets the standby status arrive before the lobby is opened again, since a lobby that sees a
    // completed match closes itself.
    Seconds(0.3);
    ZELK::NavbarController::Instance()->OnClickMatchStatus();
    // The first lobby was popped, so the field is pointed at the new one inside the assertion.
    ASSERT_NE(lobby = WaitForTop<MatchDetailController>("the lobby again"), nullptr);
    WriteJson(std::string("matches/") + matchId + "/statusCode", "1");
    auto* stats = WaitForTop<StatsController>("the statistics");
    ASSERT_NE(stats, nullptr);
    // The lobby was opened anew over the same screens, so an equal count means it was replaced and
    // not covered.
    EXPECT_EQ(Stack()->LayerCount(), layers);

    // From the statistics the lobby opens on-going: content at once, no start button,
    // the status ignored.
    stats->OnClickEdit();
    ASSERT_NE(lobby = WaitForTop<MatchDetailController>("the on-going lobby"), nullptr);
    EXPECT_TRUE(lobby->isOnGoing);
    EXPECT_FALSE(lobby->startButton->Owner().ActiveSelf());
    EXPECT_EQ(lobby->contentCanvasGroup->alpha, 1);
    // The stored status is still 1, which would make a plain lobby hand over. This one takes in
    // the member change and must remain the top layer.
    WriteJson(std::string("matches/") + matchId + "/members/u1/team", "2");
    ASSERT_TRUE(RunUntil([&] { return Listed(lobby->teamBList) == Names { "Player u1" }; }, "the on-going lobby follows the match"));
    EXPECT_EQ(Top(), lobby);

    // Opened plainly afterwards: standby mode again.
    Stack()->PopLayer();
    ASSERT_NE(WaitForTop<StatsController>("back on the statistics"), nullptr);
    // The match goes back to standby before the statistics are popped, so that the next lobby
    // opens on a match that is not running.
    WriteJson(std::string("matches/") + matchId + "/statusCode", "0");
    Stack()->PopLayer();
    Seconds(0.6);
    ZELK::NavbarController::Instance()->OnClickMatchStatus();
    ASSERT_NE(lobby = WaitForTop<MatchDetailController>("the plain lobby"), nullptr);
    // The on-going mode belongs to the one opening from the statistics and must not carry over to
    // a later lobby.
    EXPECT_FALSE(lobby->isOnGoing);
    EXPECT_TRUE(lobby->startButton->Owner().ActiveSelf());
}

TEST_F(MatchDetailControllerTest, AMatchStartedWhileTheLobbyIsCoveredHandsOverWhenItIsUncovered)
{
    const std::string match = std::string("matches/") + matchId;
    SeedMatch({ { "u1", 1, 0 }, { "u2", 2, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    RowOf("u1")->button()->Click();
    lobby->OnClickAssignRole();
    auto* overlay = WaitForTop<AssignRoleOverlayController>("the role overlay");
    ASSERT_NE(overlay, nullptr);

    // Another console starts the match, and play has moved the lives on.
    WriteJson(match + "/statusCode", "1");
    // Values other than the default starting 25, so that a second start, which would set both
    // teams to 25, could not go unnoticed.
    WriteJson(match + "/livesA", "3");
    WriteJson(match + "/livesB", "17");
    // Waits for the last of the three writes, so the status change has had its chance to act
    // before the top layer is checked.
    ASSERT_TRUE(RunUntil([&] { return ZELK::FirebaseDatabaseHandler::Instance()->currentMatch->livesB == 17; }, "the update arrives"));
    EXPECT_EQ(Top(), overlay) << "covered, the lobby waits";

    overlay->Close();
    EXPECT_NE(WaitForTop<StatsController>("the statistics"), nullptr) << "uncovered, the lobby hands over";
    // Called directly on the lobby that has handed over, as a late confirmation would do; the
    // lives must stay at 3 and 17.
    lobby->OnClickStartMatch();
    Seconds(0.3);
    EXPECT_EQ(ReadJson(match + "/livesA"), "3") << "a running match is never started again";
    EXPECT_EQ(ReadJson(match + "/livesB"), "17");
}

TEST_F(MatchDetailControllerTest, AMatchEndedWhileTheLobbyIsCoveredClosesTheLobbyNotTheCover)
{
    SeedMatch({ { "u1", 1, 0 } });
    ASSERT_NE(OpenFromNavbar(), nullptr);
    // Counted with the lobby on top. The settings make it layers + 1, popping them gives layers,
    // and the lobby closing itself gives layers - 1.
    std::size_t layers = Stack()->LayerCount();
    lobby->OnClickSettings();
    ASSERT_NE(WaitForTop<ZELK::MatchSettingsController>("the settings"), nullptr);
    WriteJson(std::string("matches/") + matchId + "/statusCode", "2");
    Seconds(0.5);
    EXPECT_EQ(Stack()->LayerCount(), layers + 1) << "the settings stay open";
    // Removes the settings only. The further drop awaited below has to come from the lobby, which
    // acts on the completed status once it is on top again.
    Stack()->PopLayer();
    EXPECT_TRUE(RunUntil([&] { return Stack()->LayerCount() == layers - 1; }, "the lobby goes back when uncovered"));
}

}
