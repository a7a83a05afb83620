// The notification composer over the embedded backend: members by team, choosing
// by team and by row, the send rule, the stored records, and a failed write.
#include "ScreenTestSupport.h"
#include "support/ContrastRatio.h"

#include "platform/ui/Image.h"

#include "screens/comms/NotifPlayerInfo.h"
#include "screens/comms/SendNotificationOverlayController.h"

#include <algorithm>

using namespace ScreenTesting;
using ZELK::NotifPlayerInfo;
using ZELK::SendNotificationOverlayController;
using ZELK::Schema::Team;

namespace {

// Drives the notification composer in the running app over an embedded store and checks both the
// controls and the JSON that ends up stored. SetUp seeds the match and the profiles before the app
// starts; OpenComposer then starts as administrator, makes the match live and sets the composer
// pointer that Listed(), Row and Write read through. A test therefore opens the composer first and
// waits on Listed() before it looks at rows. Results are read back from the store by match id and
// user id.
class SendNotificationOverlayControllerTest : public ScreenTest {
protected:
    static constexpr const char* matchId = "-Mspring";

    // Seeds the store while no app is running yet. Only uAnn and uBen carry a lastUpdate, and the
    // two lie 40 seconds apart, which the ages checked in the first test depend on.
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Ann and Ben in team A, Cy in team B, Dee unassigned, Eve (no profile) in B.
        WriteJson(std::string("matches/") + matchId, R"({"name":"Spring Cup","statusCode":1,"members":{
            "uAnn":{"team":1,"role":0,"status":0,"lastUpdate":1700000000},"uBen":{"team":1,"role":1,"status":0,"lastUpdate":1699999960},"uCy":{"team":2,"role":0,"status":0},
            "uDee":{"team":0,"role":0,"status":0},"uEve":{"team":2,"role":0,"status":0}}})");
        // The first entry spells out std::pair so that the list's element type can be deduced; the
        // other braces convert to it. uEve is left out, which makes her the member who is listed
        // under a fallback name.
        for (auto [id, name] : { std::pair { "uAnn", "Ann" }, { "uBen", "Ben" }, { "uCy", "Cy" }, { "uDee", "Dee" } })
            WriteJson(std::string("users/") + id, std::string(R"({"name":")") + name + R"(","type":0})");
    }

    // Returns null when the app does not start, so callers assert on the result. With chooseMatch
    // false the match service is never started and the composer opens without a match.
    SendNotificationOverlayController* OpenComposer(bool chooseMatch = true)
    {
        if (!StartAsAdministrator())
            return nullptr;
        auto* database = ZELK::FirebaseDatabaseHandler::Instance();
        if (chooseMatch) {
            database->StartService(matchId);
            // Waits until the live match has arrived, so the composer opens on it. A fatal
            // assertion cannot be used here, because GoogleTest allows those only in functions
            // that return void.
            EXPECT_TRUE(RunUntil([&] { return database->currentMatch->id == matchId; }, "the live match"));
        }
        Stack()->PushLayer("Layers/SendNotificationOverlay", { "ShowNavbar", true });
        composer = WaitForTop<SendNotificationOverlayController>("the composer");
        return composer;
    }

    // Reads only the active children, so hidden rows do not count as members. Sorting the names
    // keeps the comparisons independent of the order in which rows were filled.
    std::vector<std::string> Listed(const Platform::Ref<Platform::ScrollList>& list) const
    {
        std::vector<std::string> names;
        for (auto& child : list->content->Children())
            if (child->ActiveSelf())
                names.push_back(child->GetComponent<NotifPlayerInfo>()->playerName);
        std::sort(names.begin(), names.end());
        return names;
    }

    ::testing::AssertionResult Listed()
    {
        // Two and two follow from the seed: Ann and Ben in team A, Cy and Eve in team B, Dee in
        // neither. A change to the seeded teams has to change these counts as well, or the wait
        // never succeeds.
        return RunUntil([&] { return Listed(composer->teamAList).size() == 2 && Listed(composer->teamBList).size() == 2; }, "the members are listed");
    }

    // Searches the composer's row cache, skipping empty entries and hidden rows, so a name left on
    // a hidden row is not found. It returns null for a name that is not shown; callers use the
    // result directly and so wait on Listed() first.
    NotifPlayerInfo* Row(const std::string& name) const
    {
        for (auto& row : composer->playerInfoCache())
            if (row && row->playerName == name && row->Owner().ActiveSelf())
                return row.Get();
        return nullptr;
    }

    void Write(const std::string& title, const std::string& body)
    {
        composer->titleField->SetText(title);
        composer->bodyField->SetText(body);
    }

    // Set by OpenComposer and not owned by the test. Once the composer has closed it must be
    // fetched again before any helper is used.
    SendNotificationOverlayController* composer { nullptr };
};

TEST_F(SendNotificationOverlayControllerTest, ListsTeamsWithoutTheUnassignedAndNamesAMemberWithoutProfile)
{
    ASSERT_NE(OpenComposer(), nullptr);
    ASSERT_TRUE(Listed());
    EXPECT_EQ(Listed(composer->teamAList), (std::vector<std::string> { "Ann", "Ben" }));
    EXPECT_EQ(Listed(composer->teamBList), (std::vector<std::string> { "Cy", "Unknown Player" }));
    EXPECT_EQ(Text("Card/Header/matchDropdown/Caption"), "Spring Cup");
    EXPECT_TRUE(log.Contains(Platform::LogLevel::Info, "OnMatchUpdate 5"));
    // Ages count from the newest lastUpdate among the members, not from the wall clock. That is
    // Ann's 1700000000, so she shows 0 and Ben shows 1700000000 - 1699999960 = 40. Cy has no
    // lastUpdate and gets a text instead of a number.
    EXPECT_EQ(Row("Ann")->lastSeenText->GetText(), "seen 0 s ago");
    EXPECT_EQ(Row("Ben")->lastSeenText->GetText(), "seen 40 s ago") << "behind the newest report of the match";
    EXPECT_EQ(Row("Cy")->lastSeenText->GetText(), "no position yet");
}

TEST_F(SendNotificationOverlayControllerTest, TheSendRuleNeedsTitleBodyAndAChoice)
{
    ASSERT_NE(OpenComposer(), nullptr);
    ASSERT_TRUE(Listed());
    struct Case {
        const char* title;
        const char* body;
        bool choose;
        bool sendable;
    };
    // Each of the first three rows takes away one of the three conditions, and the last has them
    // all. The cases share one composer, so each round sets all three inputs and leaves nothing
    // over from the round before.
    const Case cases[] = {
        { "", "Body", true, false },
        { "Title", "", true, false },
        { "Title", "Body", false, false },
        { "Title", "Body", true, true },
    };
    for (const auto& c : cases) {
        Write(c.title, c.body);
        composer->teamBToggle->SetIsOn(c.choose);
        // Checked right after the inputs change, with no frame in between, so the button has to
        // follow each change at once.
        EXPECT_EQ(composer->sendButton->interactable, c.sendable) << "title \"" << c.title << "\", body \"" << c.body << "\", choice " << c.choose;
    }
}

TEST_F(SendNotificationOverlayControllerTest, ATeamToggleChoosesEachShownMemberOnceAndSendsOneRecordEach)
{
    ASSERT_NE(OpenComposer(), nullptr);
    ASSERT_TRUE(Listed());
    // Ann is chosen by her own row before the team toggle goes on, to show that the toggle does
    // not add her a second time.
    Row("Ann")->toggle->SetIsOn(true);
    composer->teamAToggle->SetIsOn(true);
    // The whole vector is compared, so a duplicate, a missing id or a different order fails.
    EXPECT_EQ(composer->selectedUserIds(), (std::vector<std::string> { "uAnn", "uBen" }));
    EXPECT_TRUE(Row("Ben")->isSelected());
    // A checked box is plain to see on its team's colour.
    for (auto* toggle : { composer->teamAToggle.Get(), composer->teamBToggle.Get() }) {
        auto* check = dynamic_cast<Platform::Image*>(toggle->graphic.Get());
        ASSERT_NE(check, nullptr);
        EXPECT_GE(Testing::ContrastRatio(check->color, toggle->Owner().GetComponent<Platform::Image>()->color), 3.0);
    }
    // Switching the team off also drops Ann, although her row was chosen first. Switching it on
    // again restores the two choices for the send below.
    composer->teamAToggle->SetIsOn(false);
    EXPECT_TRUE(composer->selectedUserIds().empty());
    composer->teamAToggle->SetIsOn(true);

    Write("Regroup", "At the gate in five minutes");
    ASSERT_TRUE(app->driver.Tap("Card/Composer/sendButton"));
    // The notice, its text and the button are checked before the wait for closing, because the
    // composer pointer is of no use once the screen has gone.
    ASSERT_TRUE(RunUntil([&] { return composer->sentNotice->ActiveInHierarchy(); }, "the composer says it sent"));
    EXPECT_EQ(composer->sentNoticeText->GetText(), "Sent to 2 players");
    EXPECT_EQ(Top(), composer) << "the notice shows before the composer closes";
    EXPECT_FALSE(composer->sendButton->interactable) << "nothing is sent twice";
    ASSERT_TRUE(RunUntil([&] { return !TopAs<SendNotificationOverlayController>(); }, "the composer closes"));
    for (const char* id : { "uAnn", "uBen" }) {
        std::string stored = ReadJson(std::string("notifs/") + matchId + "/" + id);
        // One brace opens the object that holds the push keys and one opens the record, which
        // makes 2. A second record for the same user would make it 3.
        EXPECT_EQ(std::count(stored.begin(), stored.end(), '{'), 2) << "one record under its push key: " << stored;
        EXPECT_NE(stored.find(R"("title":"Regroup")"), std::string::npos) << stored;
    }
    // Cy is in team B and was not chosen. ReadJson gives an empty string where nothing is stored.
    EXPECT_EQ(ReadJson(std::string("notifs/") + matchId + "/uCy"), "");

    // Reopened, it starts empty.
    Stack()->PushLayer("Layers/SendNotificationOverlay", { "ShowNavbar", true });
    // Fetched again because the first composer has closed; Listed() and Row read through this
    // pointer.
    composer = WaitForTop<SendNotificationOverlayController>("the composer again");
    ASSERT_TRUE(Listed());
    EXPECT_EQ(composer->titleField->GetText(), "");
    EXPECT_FALSE(composer->sentNotice->ActiveSelf());
    EXPECT_TRUE(composer->selectedUserIds().empty());
    EXPECT_FALSE(Row("Ann")->isSelected());
}

TEST_F(SendNotificationOverlayControllerTest, AFailedWriteKeepsEverythingAndSaysSo)
{
    ASSERT_NE(OpenComposer(), nullptr);
    ASSERT_TRUE(Listed());
    composer->teamBToggle->SetIsOn(true);
    Write("Regroup", "Now");
    // A match id the tree refuses as a key makes the write fail.
    ZELK::FirebaseDatabaseHandler::Instance()->currentMatch->id = "bad.id";
    // The title, body and choice are already valid here, so the send goes ahead and fails in the
    // write rather than being held back by the send rule.
    composer->OnClickSend();
    ASSERT_TRUE(WaitForPopup(SendNotificationOverlayController::sendFailedTitle));
    EXPECT_EQ(Text("descriptionText"), "Please try again.");
    EXPECT_FALSE(composer->spinner->IsShown());
    EXPECT_EQ(composer->titleField->GetText(), "Regroup");
    // Team B holds uCy and uEve, hence 2. With the title and the choice still in place the user
    // can try again without entering anything twice.
    EXPECT_EQ(composer->selectedUserIds().size(), 2u);
}

TEST_F(SendNotificationOverlayControllerTest, BeforeAnyMatchIsChosenNothingCanBeSent)
{
    // Listed() is not awaited here: without a match there are no members to wait for.
    ASSERT_NE(OpenComposer(false), nullptr);
    EXPECT_TRUE(composer->noMatchNotice->ActiveSelf());
    Write("Title", "Body");
    composer->teamAToggle->SetIsOn(true);
    // Title, body and team toggle are all set, so the missing match is the one condition left to
    // keep the button off.
    EXPECT_FALSE(composer->sendButton->interactable);
}

TEST_F(SendNotificationOverlayControllerTest, AllPlayersReachesEveryMemberAndBothChatsAfterOneConfirmation)
{
    ASSERT_NE(OpenComposer(), nullptr);
    ASSERT_TRUE(Listed());
    EXPECT_FALSE(composer->allPlayersButton->interactable) << "no body yet";
    // The title stays empty and nobody is chosen, which would keep the ordinary send button off.
    // This button asks for a body only.
    Write("", "Game stopped: injury at the bridge");
    ASSERT_TRUE(composer->allPlayersButton->interactable) << "no title or choice is needed";
    ASSERT_TRUE(app->driver.Tap("Card/Composer/allPlayersButton"));
    ASSERT_TRUE(WaitForPopup("ALL PLAYERS"));
    EXPECT_EQ(Text("descriptionText"),
        "Send \"Game stopped: injury at the bridge\" to every player of Spring Cup, in both teams' chat and as a notification?");
    // Reads the whole notifs branch, so a record for any user under any match would fail the
    // check.
    EXPECT_EQ(ReadJson("notifs"), "") << "nothing before the confirmation";
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(RunUntil([&] { return !Popup() && !TopAs<SendNotificationOverlayController>(); }, "the popup and the composer close"));

    // Unlike a team toggle this reaches all five members, including uDee, who has no team, and
    // uEve, who has no profile.
    for (const char* id : { "uAnn", "uBen", "uCy", "uDee", "uEve" }) {
        std::string stored = ReadJson(std::string("notifs/") + matchId + "/" + id);
        // Matches the complete record, so an extra field would fail too. No title was typed, and
        // the record carries "All players" in its place.
        EXPECT_NE(stored.find(R"({"body":"Game stopped: injury at the bridge","title":"All players"})"), std::string::npos) << id << ": " << stored;
    }
    // The same message goes to both team channels, each named by the match id and a suffix. It is
    // stored with team 0 in both, not with the team of the channel.
    for (const char* channel : { "_A", "_B" }) {
        std::string stored = ReadJson(std::string("messages/") + matchId + channel);
        EXPECT_NE(stored.find(R"({"message":"Game stopped: injury at the bridge","name":"Field Admin","team":0,"userId":"admin"})"), std::string::npos) << stored;
    }
}

}
