// The live statistics over the embedded backend: lives, states and deaths per team
// as the match changes, reused rows, members of neither team, and leaving.
#include "ScreenTestSupport.h"
#include "support/ContrastRatio.h"

#include "screens/live/StatInfo.h"
#include "screens/live/StatsController.h"
#include "screens/matches/MatchDetailController.h"

#include <algorithm>
#include <map>
#include <tuple>

using namespace ScreenTesting;
using ZELK::StatInfo;
using ZELK::StatsController;

namespace {

// name, state, deaths.
using Shown = std::vector<std::tuple<std::string, std::string, std::string>>;

// Follows the live statistics screen while the stored match changes beneath it. SeedMatch writes a
// match, and through MembersJson the profiles its members need, and must run before Open, which
// starts the app, makes the match live and pushes the panel with it. Tests then write single
// fields or whole branches to the store and wait until the visible rows agree. Rows are read
// through Listed for one team or ShownRows for both, and both look only at active rows.
class StatsControllerTest : public ScreenTest {
protected:
    static constexpr const char* matchId = "-Nlive";

    // (user id, team, status, deaths); a profile for every user not starting with "ghost".
    void SeedMatch(const std::vector<std::tuple<std::string, int, int, int>>& members, int livesA = 12, int livesB = 9)
    {
        // MembersJson runs while this text is being built, so the profiles are in the store before
        // the match that refers to them.
        WriteJson(std::string("matches/") + matchId,
            "{\"name\":\"Night Raid\",\"statusCode\":1,\"livesA\":" + std::to_string(livesA) + ",\"livesB\":" + std::to_string(livesB)
                + ",\"members\":" + MembersJson(members) + "}");
    }

    // Returns the members as a JSON object and, on the way, writes a profile for each member that
    // still needs one. An empty list gives "{}".
    std::string MembersJson(const std::vector<std::tuple<std::string, int, int, int>>& members)
    {
        std::string json = "{";
        for (const auto& [userId, team, status, deaths] : members) {
            // The text starts as "{", one character long, so the comma is left out before the
            // first member and added before each later one.
            json += (json.size() > 1 ? "," : "")
                + ("\"" + userId + "\":{\"team\":" + std::to_string(team) + ",\"status\":" + std::to_string(status) + ",\"deaths\":"
                    + std::to_string(deaths) + "}");
            // rfind from position 0 returns 0 only when the id begins with "ghost", so such ids
            // stay without a profile. A profile that exists already is left alone, which lets a
            // test call this again while the app is running.
            if (userId.rfind("ghost", 0) != 0 && ReadJson("users/" + userId).empty())
                WriteJson("users/" + userId, "{\"name\":\"Player " + userId + "\"}");
        }
        return json + "}";
    }

    // Returns null when the app does not start, and keeps the screen in stats for the helpers. The
    // match has to be in the store by now.
    StatsController* Open()
    {
        if (!StartAsAdministrator())
            return nullptr;
        auto* database = ZELK::FirebaseDatabaseHandler::Instance();
        database->StartService(matchId);
        // The pointer is tested before the id, so the wait also holds while no match has been set.
        EXPECT_TRUE(RunUntil([&] { return database->currentMatch && database->currentMatch->id == matchId; }, "the live match"));
        Stack()->PushLayer("Layers/StatsPanel", { "MatchID", std::string(matchId), "Match", database->currentMatch });
        stats = WaitForTop<StatsController>("the statistics");
        return stats;
    }

    // Gives name, state and deaths of each visible row, sorted, so the order of the rows on screen
    // does not matter. Children without a StatInfo are passed over.
    static Shown Listed(const Platform::Ref<Platform::ScrollList>& list)
    {
        Shown shown;
        for (auto& child : list->content->Children())
            if (child->ActiveSelf())
                if (auto* row = child->GetComponent<StatInfo>())
                    shown.emplace_back(row->nameText->GetText(), row->statusText->GetText(), row->deathsText->GetText());
        std::sort(shown.begin(), shown.end());
        return shown;
    }

    // Counts over the row cache, which serves both teams, and leaves out empty entries and hidden
    // rows.
    std::size_t ShownRows() const
    {
        return std::count_if(stats->statInfoCache().begin(), stats->statInfoCache().end(), [](const auto& row) { return row && row->Owner().ActiveSelf(); });
    }

    ::testing::AssertionResult ListsBecome(const Shown& teamA, const Shown& teamB)
    {
        // Both lists have to agree in the same frame, so a state in which one team is still behind
        // just waits on. Expected rows must be written in sorted order, for example "Player u4"
        // before "Unknown Player", because Listed sorts what it reads.
        return RunUntil([&] { return Listed(stats->teamAList) == teamA && Listed(stats->teamBList) == teamB; }, "the lists are filled");
    }

    // Set by Open and not owned by the test; fetched again when the panel is reopened.
    StatsController* stats { nullptr };
};

TEST_F(StatsControllerTest, EachTeamShowsItsLivesAndItsMembersStates)
{
    // The statuses cover each text the screen knows: 0 is Alive, 1 Wounded, 2 Dead and -1 Healing.
    // 7 is none of these and is shown as the number itself. Team A gets 0 lives to show that zero
    // is printed and not left blank.
    SeedMatch({ { "u1", 1, 0, 3 }, { "u2", 1, -1, 0 }, { "u3", 2, 7, 1 }, { "u4", 2, 2, 7 }, { "u5", 0, 1, 0 }, { "ghost", 2, 1, 2 } }, 0, 9);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(stats->titleText->GetText(), "Night Raid");
    EXPECT_EQ(stats->matchId, matchId);
    EXPECT_TRUE(ListsBecome({ { "Player u1", "Alive", "3" }, { "Player u2", "Healing", "0" } },
        { { "Player u3", "7", "1" }, { "Player u4", "Dead", "7" }, { "Unknown Player", "Wounded", "2" } }))
        << "the unassigned member is in neither list; a member without a profile counts";
    EXPECT_EQ(stats->livesA->GetText(), "LIVES: 0");
    EXPECT_EQ(stats->livesB->GetText(), "LIVES: 9");

    // The match goes on: states, deaths, lives and teams follow it.
    WriteJson(std::string("matches/") + matchId + "/members/u1/status", "2");
    WriteJson(std::string("matches/") + matchId + "/members/u1/deaths", "4");
    // u5 had no team and so no row until now; this change has to bring it into team A's list.
    WriteJson(std::string("matches/") + matchId + "/members/u5/team", "1");
    WriteJson(std::string("matches/") + matchId + "/livesB", "8");
    EXPECT_TRUE(ListsBecome({ { "Player u1", "Dead", "4" }, { "Player u2", "Healing", "0" }, { "Player u5", "Wounded", "0" } },
        { { "Player u3", "7", "1" }, { "Player u4", "Dead", "7" }, { "Unknown Player", "Wounded", "2" } }));
    EXPECT_EQ(stats->livesB->GetText(), "LIVES: 8");
    EXPECT_EQ(stats->titleText->GetText(), "Night Raid") << "the title stays";
}

TEST_F(StatsControllerTest, RowsAreReusedAsTheMatchShrinksAndEmpties)
{
    SeedMatch({ { "u1", 1, 0, 0 }, { "u2", 1, 0, 0 }, { "u3", 2, 0, 0 }, { "u4", 2, 0, 0 }, { "u5", 1, 0, 0 } });
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return ShownRows() == 5; }, "five rows"));
    // Replaces the whole members branch: u2 and u4 leave, the others stay as they were. Their
    // profiles exist already, so nothing else is written.
    WriteJson(std::string("matches/") + matchId + "/members",
        MembersJson({ { "u1", 1, 0, 0 }, { "u3", 2, 0, 0 }, { "u5", 1, 0, 0 } }));
    EXPECT_TRUE(ListsBecome({ { "Player u1", "Alive", "0" }, { "Player u5", "Alive", "0" } }, { { "Player u3", "Alive", "0" } }));
    EXPECT_EQ(ShownRows(), 3u);
    // The cache keeps its 5 rows while 3 are shown, so a member who joins later can be given one
    // of the 2 hidden rows.
    EXPECT_EQ(stats->statInfoCache().size(), 5u) << "rows 4 and 5 are hidden, not destroyed";

    // As in the Realtime Database, writing null removes the branch, so the match goes on without
    // any members.
    WriteJson(std::string("matches/") + matchId + "/members", "null");
    EXPECT_TRUE(RunUntil([&] { return ShownRows() == 0; }, "no members: every row hidden"));
}

TEST_F(StatsControllerTest, EachStateHasAChipOfItsOwnThatReadsAtFourAndAHalfToOne)
{
    // One member for each known state and one with the unknown status 7, so the fallback look is
    // tested along with the rest.
    SeedMatch({ { "u-alive", 1, 0, 0 }, { "u-wounded", 1, 1, 0 }, { "u-healing", 2, -1, 0 }, { "u-dead", 2, 2, 0 }, { "u-odd", 2, 7, 0 } });
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return ShownRows() == 5; }, "five rows"));
    std::map<std::string, Platform::Color> chips;
    for (const auto& row : stats->statInfoCache()) {
        const std::string state = row->statusText->GetText();
        Platform::Color chip = row->statusChip->color;
        EXPECT_GE(Testing::ContrastRatio(row->statusText->color, chip), 4.5) << state;
        // Each chip is compared with those seen before it, so five rows give 4 + 3 + 2 + 1 = 10
        // comparisons and no pair is missed.
        for (const auto& [other, colour] : chips)
            EXPECT_NE(colour, chip) << state << " and " << other << " share a chip colour";
        chips[state] = chip;
    }
    // The map is keyed by the state text, so five entries also show that no two rows share a text.
    EXPECT_EQ(chips.size(), 5u);
}

TEST_F(StatsControllerTest, ExitAndTheBarsBackLeaveTheScreen)
{
    SeedMatch({ { "u1", 1, 0, 0 } });
    ASSERT_NE(Open(), nullptr);
    // Taken while the statistics are on top, so layers - 1 stands for the stack without them in
    // both waits below.
    std::size_t layers = Stack()->LayerCount();

    stats->OnClickEdit();
    auto* lobby = WaitForTop<ZELK::MatchDetailController>("the on-going lobby");
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->isOnGoing);
    EXPECT_EQ(lobby->matchId, matchId);
    // The pop is asked for while the lobby is on top, and with "Exit" it has to take the
    // statistics away too. Closing the lobby alone would not bring the count below the value taken
    // earlier.
    Stack()->PopLayer({ "Exit", true });
    EXPECT_TRUE(RunUntil([&] { return Stack()->LayerCount() == layers - 1; }, "the statistics go back with the lobby"));

    Stack()->PushLayer("Layers/StatsPanel", {});
    // The earlier screen has been popped, so the pointer is replaced before it is read. This time
    // the layer gets no arguments and has to open without a match.
    ASSERT_NE(stats = WaitForTop<StatsController>("the statistics again"), nullptr);
    EXPECT_EQ(stats->titleText->GetText(), "") << "no match given: no title";
    EXPECT_EQ(app->driver.Find("Header/backButton"), nullptr) << "the bar's BACK is the only one";
    auto tapped = app->driver.Tap("goBack");
    ASSERT_TRUE(tapped) << tapped.message;
    EXPECT_TRUE(RunUntil([&] { return Stack()->LayerCount() == layers - 1; }, "back"));
}

TEST_F(StatsControllerTest, EndMatchAsksThenStoresCompletedAndHidesItself)
{
    SeedMatch({ { "u1", 1, 0, 0 } });
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(stats->endMatchButton->Owner().ActiveInHierarchy()) << "an on-going match can be ended";

    // Cancelling changes nothing.
    ASSERT_TRUE(app->driver.Tap("Header/endMatchButton"));
    ASSERT_TRUE(WaitForPopup("END MATCH"));
    EXPECT_EQ(Text("descriptionText"), "End Night Raid? Players can no longer capture, heal or respawn.");
    ASSERT_TRUE(app->driver.Tap("secondaryButton"));
    ASSERT_NE(WaitForTop<StatsController>("the statistics after cancelling"), nullptr);
    // The status is still 1, the on-going code it was seeded with; opening and cancelling the
    // popup writes nothing.
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/statusCode"), "1");

    ASSERT_TRUE(app->driver.Tap("Header/endMatchButton"));
    ASSERT_TRUE(WaitForPopup("END MATCH"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    // The statistics must be on top again, which shows that confirming closes the popup but not
    // the screen beneath it.
    ASSERT_NE(WaitForTop<StatsController>("the statistics after ending"), nullptr);
    EXPECT_EQ(ReadJson(std::string("matches/") + matchId + "/statusCode"), "2");
    // ActiveSelf looks at the button's own switch, so a hidden parent would not satisfy this wait.
    EXPECT_TRUE(RunUntil([&] { return !stats->endMatchButton->Owner().ActiveSelf(); }, "a completed match cannot be ended again"));
}

}
