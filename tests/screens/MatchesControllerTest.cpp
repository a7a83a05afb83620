// The match list over the embedded backend: which matches it lists and how, the
// pooled rows, creation, opening a match and signing out.
#include "ScreenTestSupport.h"

#include "screens/account/LoginController.h"
#include "screens/matches/MatchInfo.h"
#include "screens/matches/MatchesController.h"

#include <nlohmann/json.hpp>

using namespace ScreenTesting;
using Platform::LogLevel;
using ZELK::MatchesController;
using ZELK::MatchInfo;

namespace {

// The fixture keeps the match list screen in one pointer that the fetching and row-reading helpers
// all go through, so SignInToMatches must have succeeded before Refetch, ActiveRows or ShownNames
// is called. StoreMatches writes straight to the store and may come before the sign-in, which is
// how a test decides what the first fetch finds.
class MatchesControllerTest : public ScreenTest {
protected:
    // Returns once the first fetch has ended, so a test can read the rows straight away. A failed
    // start gives null, which callers assert on before they touch the screen.
    MatchesController* SignInToMatches()
    {
        matches = StartAsAdministrator();
        if (matches) {
            EXPECT_TRUE(Fetched());
        }
        return matches;
    }

    // Replaces every match with these (key, name, status code).
    void StoreMatches(const std::vector<std::tuple<std::string, std::string, int>>& list)
    {
        std::string json = "{";
        // The text starts as a lone brace, so a size above 1 means that an entry is already there
        // and a comma is due. Names go in unescaped and must hold no quote or backslash.
        for (const auto& [key, name, status] : list)
            json += (json.size() > 1 ? "," : "") + ("\"" + key + "\":{\"name\":\"" + name + "\",\"statusCode\":" + std::to_string(status) + "}");
        WriteJson("matches", json + "}");
    }

    ::testing::AssertionResult Fetched()
    {
        // The overlay covers the list while a fetch runs, so its being inactive is the sign that
        // the rows can be read.
        return RunUntil([&] { return !matches->overlay->ActiveSelf(); }, "the list is fetched");
    }

    ::testing::AssertionResult Refetch()
    {
        // A fetch that ends at once has already hidden the cover when this returns.
        matches->UpdateMatchList();
        // For that reason the wait is only for the cover to be hidden; waiting to see it appear
        // first could run into the watchdog.
        return Fetched();
    }

    // Rows in cache order, leaving out the pooled ones that are switched off. Tests compare this
    // order with the order of the matches, so it must not be sorted here.
    std::vector<MatchInfo*> ActiveRows() const
    {
        std::vector<MatchInfo*> rows;
        for (const auto& row : matches->matchInfoCache())
            if (row && row->Owner().ActiveSelf())
                rows.push_back(row.Get());
        return rows;
    }

    std::vector<std::string> ShownNames() const
    {
        std::vector<std::string> names;
        for (auto* row : ActiveRows())
            names.push_back(row->matchName->GetText());
        return names;
    }

    MatchesController* matches { nullptr };
};

TEST_F(MatchesControllerTest, TheMatchKeyed12345IsNeverListed)
{
    // Stored alone first: the screen must then show no row at all, not an empty or placeholder
    // one.
    StoreMatches({ { "12345", "Players' test match", 0 } });
    ASSERT_NE(SignInToMatches(), nullptr);
    EXPECT_TRUE(ActiveRows().empty());
    StoreMatches({ { "-Nalpha", "Alpha", 0 }, { "12345", "Players' test match", 0 }, { "-Nbeta", "Beta", 0 } });
    ASSERT_TRUE(Refetch());
    EXPECT_EQ(ShownNames(), (std::vector<std::string> { "Alpha", "Beta" })) << "in key order, without a gap";
    // Counts inactive rows too, so the skipped match has not even taken a row from the pool.
    EXPECT_EQ(matches->matchInfoCache().size(), 2u);
}

TEST_F(MatchesControllerTest, StatusCodesReadAsTheirStatus)
{
    // Codes 0, 1 and 2 have a status text of their own; 5 has none, and its row falls back to the
    // text of code 0.
    StoreMatches({ { "-N0", "Standby", 0 }, { "-N1", "Running", 1 }, { "-N2", "Done", 2 }, { "-N5", "Unknown code", 5 } });
    ASSERT_NE(SignInToMatches(), nullptr);
    std::vector<std::string> statuses;
    for (auto* row : ActiveRows())
        statuses.push_back(row->matchStatus->GetText());
    EXPECT_EQ(statuses, (std::vector<std::string> { "On standby", "On-going", "Completed", "On standby" }));
    ASSERT_EQ(ActiveRows().size(), 4u);
    // The unknown code changes only the status text: the match is still listed, with its own id
    // and record.
    EXPECT_EQ(ActiveRows()[3]->matchId, "-N5");
    EXPECT_EQ(ActiveRows()[3]->match->name, "Unknown code");
}

TEST_F(MatchesControllerTest, RowsArePooledAsTheListShrinksAndGrows)
{
    StoreMatches({ { "-Na", "A", 0 }, { "-Nb", "B", 0 }, { "-Nc", "C", 0 }, { "-Nd", "D", 0 }, { "-Ne", "E", 0 } });
    ASSERT_NE(SignInToMatches(), nullptr);
    ASSERT_EQ(matches->matchInfoCache().size(), 5u);
    // The addresses of the first five rows, kept to tell a reused row from a new one with the same
    // text.
    std::vector<MatchInfo*> made;
    for (const auto& row : matches->matchInfoCache())
        made.push_back(row.Get());

    // Five matches become two, so three rows must go inactive while the pool stays at five.
    StoreMatches({ { "-Na", "A", 0 }, { "-Nb", "B", 0 } });
    ASSERT_TRUE(Refetch());
    EXPECT_EQ(ShownNames(), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ(matches->matchInfoCache().size(), 5u) << "surplus rows are kept, inactive";

    StoreMatches({ { "-Na", "A", 0 }, { "-Nb", "B", 0 }, { "-Nc", "C", 0 }, { "-Nd", "D", 0 }, { "-Ne", "E", 0 }, { "-Nf", "F", 0 } });
    ASSERT_TRUE(Refetch());
    EXPECT_EQ(ShownNames(), (std::vector<std::string> { "A", "B", "C", "D", "E", "F" }));
    // An assertion rather than an expectation, because the loop below indexes the cache.
    ASSERT_EQ(matches->matchInfoCache().size(), 6u) << "one new row, after the five are reused";
    // Runs over the five old rows only; the sixth was made by the last fetch and has nothing to be
    // compared with.
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(matches->matchInfoCache()[i].Get(), made[i]) << "row " << i << " reused";
}

TEST_F(MatchesControllerTest, TheListIsFetchedWhenShownAgainButNotWhenACreationIsCancelled)
{
    ASSERT_NE(SignInToMatches(), nullptr);
    EXPECT_TRUE(ActiveRows().empty());
    // Matches another console adds.
    StoreMatches({ { "-Nother", "Autumn Cup", 0 } });

    // The stored match is not on screen yet, because the list changes only through a fetch. That
    // makes its absence a usable sign below that none has run.
    ASSERT_TRUE(app->driver.Tap("createRoom"));
    ASSERT_TRUE(WaitForPopup("CREATE MATCH"));
    EXPECT_EQ(Text("inputField"), "");
    EXPECT_FALSE(Popup()->PrimaryButton()->interactable) << "a name is required";
    ASSERT_TRUE(app->driver.Tap("secondaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == matches; }, "the popup is cancelled"));
    // 18 frames, in which a fetch wrongly started by the cancel could end and show its row.
    // Checked at once, the list would be empty either way.
    Seconds(0.3);
    EXPECT_TRUE(ActiveRows().empty()) << "cancelling does not refetch";

    ASSERT_TRUE(app->driver.Tap("refreshButton"));
    ASSERT_TRUE(RunUntil([&] { return ShownNames() == std::vector<std::string> { "Autumn Cup" }; }, "the refresh button fetches the list"));

    // Shown again from under another screen: fetched again.
    StoreMatches({ { "-Nother", "Autumn Cup", 0 }, { "-Nwinter", "Winter Cup", 0 } });
    Stack()->PushLayer("Layers/ProfilePanel", { "ShowNavbar", true });
    ASSERT_TRUE(RunUntil([&] { return Top() != matches; }, "the profile covers the list"));
    // Lets the profile finish fading in, so that the pop starts from a settled stack.
    Seconds(0.6);
    Stack()->PopLayer();
    // The previous fetch held one match, so two names can only come from a new one.
    ASSERT_TRUE(RunUntil([&] { return ShownNames().size() == 2; }, "the list is fetched when shown again"));
    Seconds(0.6);

    ASSERT_TRUE(app->driver.Tap("createRoom"));
    ASSERT_TRUE(WaitForPopup("CREATE MATCH"));
    ASSERT_TRUE(app->driver.Type("inputField", "Spring Cup"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    // Both conditions are needed: the popup may leave the top before the new list has arrived.
    ASSERT_TRUE(RunUntil([&] { return Top() == matches && ShownNames().size() == 3; }, "the list is fetched after the creation"));
    auto names = ShownNames();
    // The new match gets a key the test does not choose, so its place in key order is unknown. The
    // names are sorted here, and the row is looked up by name below.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "Autumn Cup", "Spring Cup", "Winter Cup" }));
    for (auto* row : ActiveRows()) {
        if (row->matchName->GetText() == "Spring Cup") {
            EXPECT_EQ(row->matchStatus->GetText(), "On standby");
        }
    }
}

TEST_F(MatchesControllerTest, TwoQuickTapsOnCreateStoreOneMatch)
{
    ASSERT_NE(SignInToMatches(), nullptr);
    ASSERT_TRUE(app->driver.Tap("createRoom"));
    ASSERT_TRUE(WaitForPopup("CREATE MATCH"));
    ASSERT_TRUE(app->driver.Type("inputField", "Spring Cup"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    // The test runs no frames of its own between the two taps, so the second comes before the
    // creation has been waited for.
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return Top() == matches && !ActiveRows().empty(); }, "the list is fetched after the creation"));
    // Taps during the closing animation reach the same button.
    Seconds(0.5);
    // Read from the store, not the screen: a second match stored after the fetch would be missing
    // from the rows but would make two keys here.
    auto stored = nlohmann::json::parse(ReadJson("matches"));
    EXPECT_EQ(stored.size(), 1u) << stored.dump();
    EXPECT_EQ(ShownNames(), (std::vector<std::string> { "Spring Cup" }));
}

TEST_F(MatchesControllerTest, ARowStartsTheLiveServiceForItsMatch)
{
    StoreMatches({ { "-Nspring", "Spring Cup", 0 } });
    ASSERT_NE(SignInToMatches(), nullptr);
    ASSERT_EQ(ActiveRows().size(), 1u);
    // The tap finds its target by object name, and the check above makes sure that just one active
    // row can answer to it.
    ASSERT_TRUE(app->driver.Tap("MatchInfo"));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "starting service for -Nspring"));
    EXPECT_EQ(ZELK::FirebaseDatabaseHandler::Instance()->currentMatchId, "-Nspring");
}

TEST_F(MatchesControllerTest, SigningOutLeadsBackToTheSignInScreen)
{
    ASSERT_NE(SignInToMatches(), nullptr);
    ASSERT_TRUE(app->driver.Tap("signOut"));
    ASSERT_NE(WaitForTop<ZELK::LoginController>("the sign-in screen"), nullptr);
    EXPECT_FALSE(SignedIn());
    // Signing out also unloads the set of pooled layers, so the next account does not meet screens
    // filled for this one.
    EXPECT_FALSE(ZELK::LayerPoolManager::Instance()->IsLoaded("Main"));
    EXPECT_EQ(Stack()->LayerCount(), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "Set Main destroyed"));
}

}
