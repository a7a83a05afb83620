// Team chat over the embedded backend: both channels of the live match, sending to
// chosen teams, older messages above the shown ones, and the empty state.
#include "ScreenTestSupport.h"

#include "platform/backend/PushKeyGenerator.h"
#include "screens/comms/ChatMessage.h"
#include "screens/comms/ChatOverlayController.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

using namespace ScreenTesting;
using ZELK::ChatMessage;
using ZELK::ChatOverlayController;
using ZELK::Schema::Team;

namespace {

// Stores one running match and opens the chat over it. The helpers that read or type use the chat
// pointer without a check, so OpenChat has to succeed first, and a test that reopens the chat must
// assign the pointer again.
class ChatOverlayControllerTest : public ScreenTest {
protected:
    static constexpr const char* matchId = "-Mspring";

    void SetUp() override
    {
        ScreenTest::SetUp();
        WriteJson(std::string("matches/") + matchId, R"({"name":"Spring Cup","statusCode":1})");
    }

    // Numbered messages "m00".."m{count-1}" in a team's channel, keyed in order.
    void StoreMessages(const std::string& channel, int count, const std::string& sender = "Ben")
    {
        // The two-digit keys sort as text in the same order as their numbers, "m09" before "m10",
        // which holds for up to 100 messages. The sender goes into the JSON unescaped, so it must
        // not contain quotes or backslashes.
        std::string json = "{";
        for (int i = 0; i < count; ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "m%02d", i);
            json += (i ? "," : "") + ("\"" + std::string(key) + "\":{\"name\":\"" + sender + "\",\"team\":0,\"userId\":\"u1\",\"message\":\"" + key + "\"}");
        }
        WriteJson(std::string("messages/") + matchId + channel, json + "}");
    }

    // Signs in, makes the match the live one and opens the chat over the match list.
    ChatOverlayController* OpenChat(bool chooseMatch = true)
    {
        // A failed sign-in gives null, which the tests turn into a failure with ASSERT_NE before
        // they touch the chat.
        if (!StartAsAdministrator())
            return nullptr;
        auto* database = ZELK::FirebaseDatabaseHandler::Instance();
        if (chooseMatch) {
            // The live match arrives some time after the service starts, so the chat is pushed
            // only once the current match has the expected id.
            database->StartService(matchId);
            EXPECT_TRUE(RunUntil([&] { return database->currentMatch->id == matchId; }, "the live match"));
        }
        Stack()->PushLayer("Layers/ChatOverlay", { "ShowNavbar", true });
        chat = WaitForTop<ChatOverlayController>("the chat");
        return chat;
    }

    std::vector<std::string> Shown(Team team) const
    {
        // Goes through the rows from top to bottom and skips those switched off, since a recycled
        // row can stay in the list without showing a message. Any team other than B reads the list
        // of team A.
        std::vector<std::string> texts;
        auto* list = team == Team::B ? chat->teamBList.Get() : chat->teamAList.Get();
        for (auto& child : list->content->Children())
            if (child->ActiveSelf())
                if (auto* row = child->GetComponent<ChatMessage>())
                    texts.push_back(row->message().message);
        return texts;
    }

    ::testing::AssertionResult Shows(Team team, std::size_t count)
    {
        // Waits for exactly this many rows; a list that settles on more fails as well.
        return RunUntil([&] { return Shown(team).size() == count; }, std::to_string(count) + " messages of team " + std::string(ZELK::Schema::ToString(team)));
    }

    void Type(const std::string& text) { chat->messageField->SetText(text); }

    ChatOverlayController* chat { nullptr };
};

TEST_F(ChatOverlayControllerTest, OpensOnTheLastTenOfEachTeamOldestOnTop)
{
    // Of m00 to m13 the last ten are shown, so m04 is the oldest on screen and the id from which
    // older ones would be loaded.
    StoreMessages("_A", 14);
    // The empty sender name makes these rows show the placeholder for an unknown player. The key
    // m05 written next sorts after m00 to m02, so the console's message is the fourth and last
    // row.
    StoreMessages("_B", 3, "");
    WriteJson(std::string("messages/") + matchId + "_B/m05", R"({"name":"Field Admin","userId":"admin","message":"Hold the north gate until the medics arrive; team B regroups behind the red barn and waits for the drone to pass overhead."})");
    ASSERT_NE(OpenChat(), nullptr);
    ASSERT_TRUE(Shows(Team::A, 10));
    ASSERT_TRUE(Shows(Team::B, 4));
    auto a = Shown(Team::A);
    EXPECT_EQ(a.front(), "m04");
    EXPECT_EQ(a.back(), "m13");
    EXPECT_EQ(chat->oldestMessageId(Team::A), "m04");
    auto* firstB = chat->teamBList->content->Children().front()->GetComponent<ChatMessage>();
    EXPECT_EQ(firstB->usernameText->GetText(), ChatMessage::unknownPlayer);
    // The console's own long message wraps into a taller row of its own colour.
    auto* adminRow = chat->teamBList->content->Children().back()->GetComponent<ChatMessage>();
    EXPECT_EQ(adminRow->message().userId, "admin");
    EXPECT_GT(adminRow->Owner().Rect().sizeDelta.y, firstB->Owner().Rect().sizeDelta.y + 20);
    EXPECT_NE(adminRow->background->color, firstB->background->color);
    EXPECT_EQ(Text("Card/Header/matchDropdown/Caption"), "Spring Cup");

    // Reopening shows the same ten again, with the rows recycled.
    auto rows = chat->chatMessageCache().size();
    // The old layer has to be gone before the next push, or the wait for the top screen could be
    // met by the chat that is just closing.
    chat->Close();
    ASSERT_TRUE(RunUntil([&] { return !TopAs<ChatOverlayController>(); }, "the chat closes"));
    Stack()->PushLayer("Layers/ChatOverlay", { "ShowNavbar", true });
    chat = WaitForTop<ChatOverlayController>("the chat again");
    ASSERT_TRUE(Shows(Team::A, 10));
    EXPECT_EQ(Shown(Team::A).front(), "m04");
    EXPECT_EQ(chat->chatMessageCache().size(), rows);
}

TEST_F(ChatOverlayControllerTest, ARowShowsTheTimeItsKeyWasMade)
{
    // The row shows local time, so the expected "14:05" holds only in UTC. The setting applies to
    // the whole process and stays in place after this test.
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-12-30 14:05:09.250 UTC
    std::string key = Platform::PushKeyGenerator::Shared().Next(1'798'639'509'250);
    // The first key is generated from the given milliseconds and can be turned back into a time.
    // "m-old" is no such key, so its row leaves the time blank.
    WriteJson(std::string("messages/") + matchId + "_A/" + key, R"({"name":"Ann","team":0,"userId":"u1","message":"At the bridge"})");
    WriteJson(std::string("messages/") + matchId + "_A/m-old", R"({"name":"Ben","team":0,"userId":"u2","message":"Before keys had times"})");
    ASSERT_NE(OpenChat(), nullptr);
    ASSERT_TRUE(Shows(Team::A, 2));
    for (auto& child : chat->teamAList->content->Children()) {
        if (auto* row = child->GetComponent<ChatMessage>(); row && child->ActiveSelf()) {
            EXPECT_EQ(row->timeText->GetText(), row->message().id == key ? "14:05" : "") << row->message().message;
        }
    }
}

TEST_F(ChatOverlayControllerTest, SendsOnlyToTheChosenTeamAndNeverSomethingEmpty)
{
    ASSERT_NE(OpenChat(), nullptr);
    EXPECT_FALSE(chat->sendButton->interactable) << "an empty text cannot be sent, even with both teams on";
    Type("Regroup at the gate");
    EXPECT_TRUE(chat->sendButton->interactable);
    chat->teamAToggle->SetIsOn(false);
    chat->teamBToggle->SetIsOn(false);
    EXPECT_FALSE(chat->sendButton->interactable) << "no team chosen";
    // Calls the handler directly, past the disabled button, to show that the handler itself also
    // refuses to send without a team.
    chat->OnClickSend();
    EXPECT_EQ(chat->messageField->GetText(), "Regroup at the gate") << "nothing was sent, so nothing is lost";

    chat->teamBToggle->SetIsOn(true);
    ASSERT_TRUE(app->driver.Tap("Card/Composer/sendButton"));
    // The field is already empty when the tap returns; the message shows up in the list only
    // later, through the live channel.
    EXPECT_EQ(chat->messageField->GetText(), "");
    ASSERT_TRUE(Shows(Team::B, 1));
    EXPECT_EQ(Shown(Team::B), (std::vector<std::string> { "Regroup at the gate" }));
    EXPECT_TRUE(Shown(Team::A).empty());
    // An empty string means that nothing is stored at this path.
    EXPECT_EQ(ReadJson(std::string("messages/") + matchId + "_A"), "");
    std::string stored = ReadJson(std::string("messages/") + matchId + "_B");
    EXPECT_NE(stored.find("\"userId\":\"admin\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"name\":\"Field Admin\""), std::string::npos) << stored;
}

TEST_F(ChatOverlayControllerTest, ScrollingToTheOldestLoadsTenOlderAboveWithoutMovingTheView)
{
    // The messages run from m00 to m29. The chat opens on m20 to m29, and reaching the top adds
    // m10 to m19.
    StoreMessages("_A", 30);
    ASSERT_NE(OpenChat(), nullptr);
    auto* list = chat->teamAList.Get();
    ASSERT_TRUE(Shows(Team::A, 10));
    // Offsets depend on row heights, so the layout gets two frames before they are read.
    Frames(2);
    ASSERT_GT(list->MaxOffset().y, 0) << "ten rows must overflow the list for this test";
    EXPECT_FLOAT_EQ(list->Offset().y, list->MaxOffset().y) << "the list opens on its newest message";

    // This is the row of m20, the top one before older messages arrive. Its place is measured
    // after the scroll to the top and compared after ten rows were put above it, so the offset has
    // to grow by the height of those rows.
    auto* newestOldRow = chat->teamAList->content->Children().front().get();
    list->SetOffset({ 0, 0 });
    float rowTopBefore = newestOldRow->WorldRect().y;
    ASSERT_TRUE(Shows(Team::A, 20));
    auto shown = Shown(Team::A);
    EXPECT_EQ(shown.front(), "m10");
    EXPECT_EQ(shown[9], "m19");
    EXPECT_EQ(shown[10], "m20");
    EXPECT_EQ(chat->oldestMessageId(Team::A), "m10");
    EXPECT_NEAR(newestOldRow->WorldRect().y, rowTopBefore, 1) << "the message the user was reading stays in place";
}

// As a person scrolls it: a finger drags the list towards older messages, the
// wheel pages back through them, and a new message moves the list only while the
// user is at the newest.
TEST_F(ChatOverlayControllerTest, DragAndWheelPageBackAndOnlyTheNewestFollowsNewMessages)
{
    // Opens on m15 to m24, which leaves older messages for the wheel to bring in.
    StoreMessages("_A", 25);
    ASSERT_NE(OpenChat(), nullptr);
    auto* list = chat->teamAList.Get();
    ASSERT_TRUE(Shows(Team::A, 10));
    Frames(2);
    float newest = list->MaxOffset().y;
    ASSERT_GT(newest, 0);
    // The finger moves 120 down, and the check asks for a little over half of that as scrolling.
    ASSERT_TRUE(app->driver.Drag("teamA/list", { 0, 120 }, 0.5));
    EXPECT_LT(list->Offset().y, newest - 60) << "a finger moved down shows older messages";

    Platform::Vec2 centre = list->Owner().WorldRect().Center();
    // Loading runs while the wheel turns, so each step gives it 0.05 seconds. The limit of 200
    // steps ends the loop if older messages never come.
    for (int step = 0; step < 200 && Shown(Team::A).size() < 20; ++step) {
        app->host.Events().Wheel(centre, { 0, 1 });
        Seconds(0.05);
    }
    ASSERT_GE(Shown(Team::A).size(), 20u) << "the wheel reaches the oldest shown message, which loads older ones";

    // Lets the scrolling come to rest, so that a later change of the offset can only come from the
    // new message.
    Seconds(0.3);
    float reading = list->Offset().y;
    WriteJson(std::string("messages/") + matchId + "_A/m30", R"({"name":"Ben","team":0,"userId":"u1","message":"m30"})");
    // Looks for the message itself and not for a row count, because the loop above promises only
    // that at least 20 rows are shown.
    ASSERT_TRUE(RunUntil([&] { auto shown = Shown(Team::A); return std::find(shown.begin(), shown.end(), "m30") != shown.end(); }, "m30"));
    Frames(2);
    EXPECT_NEAR(list->Offset().y, reading, 1) << "reading older messages, the view stays";

    // Turns the wheel the other way until the newest message is reached. The maximum offset is
    // read anew at each step because it changes with the rows.
    for (int step = 0; step < 200 && list->Offset().y < list->MaxOffset().y; ++step) {
        app->host.Events().Wheel(centre, { 0, -1 });
        Frames(1);
    }
    WriteJson(std::string("messages/") + matchId + "_A/m31", R"({"name":"Ben","team":0,"userId":"u1","message":"m31"})");
    ASSERT_TRUE(RunUntil([&] { auto shown = Shown(Team::A); return std::find(shown.begin(), shown.end(), "m31") != shown.end(); }, "m31"));
    Frames(2);
    EXPECT_FLOAT_EQ(list->Offset().y, list->MaxOffset().y) << "at the newest, the list follows";
}

TEST_F(ChatOverlayControllerTest, ScrollingBeforeAnyLiveMessageRequestsNothing)
{
    ASSERT_NE(OpenChat(), nullptr);
    Frames(3);
    // With an empty channel the loading mark is still set when the scroll to the top comes.
    // Afterwards there are still no rows and no oldest id.
    EXPECT_TRUE(chat->messageLoading(Team::A));
    chat->teamAList->SetOffset({ 0, 0 });
    Seconds(0.2);
    EXPECT_TRUE(Shown(Team::A).empty());
    EXPECT_FALSE(chat->oldestMessageId(Team::A).has_value());
}

TEST_F(ChatOverlayControllerTest, BeforeAnyMatchIsChosenItSaysSoAndSendsNothing)
{
    // Without the service started there is no live match, so a text alone must not enable the
    // button, and the whole message tree stays empty.
    ASSERT_NE(OpenChat(false), nullptr);
    EXPECT_TRUE(chat->noMatchNotice->ActiveSelf());
    Type("Hello");
    EXPECT_FALSE(chat->sendButton->interactable);
    EXPECT_EQ(ReadJson("messages"), "");
}

}

namespace {

TEST_F(ChatOverlayControllerTest, AFailedSendPutsTheTextBackAndSaysSo)
{
    ASSERT_NE(OpenChat(), nullptr);
    Type("Hold the north gate");
    // A match id the tree refuses as a key makes the write fail.
    ZELK::FirebaseDatabaseHandler::Instance()->currentMatch->id = "bad.id";
    // The refusal may come back before OnClickSend returns or frames later.
    chat->OnClickSend();
    // The popup is the sign that the refusal has been handled, whenever it came, so the field is
    // read only after it.
    ASSERT_TRUE(WaitForPopup(ChatOverlayController::sendFailedTitle));
    EXPECT_EQ(Text("descriptionText"), "Please try again.");
    EXPECT_EQ(chat->messageField->GetText(), "Hold the north gate");
}

TEST_F(ChatOverlayControllerTest, AllPlayersAsksThenWritesBothChannelsAndEmptiesTheField)
{
    // Team 1 is A and 0 is neither team. The member without a team can be reached only through its
    // own notification, which the last check looks for.
    WriteJson(std::string("matches/") + matchId + "/members", R"({"uAnn":{"team":1},"uDee":{"team":0}})");
    ASSERT_NE(OpenChat(), nullptr);
    EXPECT_FALSE(chat->allPlayersButton->interactable);
    Type("Game stopped: injury at the bridge");
    chat->teamAToggle->SetIsOn(false);
    chat->teamBToggle->SetIsOn(false);
    ASSERT_TRUE(chat->allPlayersButton->interactable) << "whatever the team toggles say";
    // The first tap only opens the question; the messages are written after the popup's primary
    // button is tapped.
    ASSERT_TRUE(app->driver.Tap("allPlayersButton"));
    ASSERT_TRUE(WaitForPopup("ALL PLAYERS"));
    ASSERT_TRUE(app->driver.Tap("primaryButton"));
    ASSERT_TRUE(Shows(Team::A, 1));
    ASSERT_TRUE(Shows(Team::B, 1));
    EXPECT_EQ(chat->messageField->GetText(), "");
    EXPECT_NE(ReadJson(std::string("notifs/") + matchId + "/uDee").find("All players"), std::string::npos) << "members of neither team too";
}

}
