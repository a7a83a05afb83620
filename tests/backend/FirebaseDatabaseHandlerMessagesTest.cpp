/*
 * Runs the handler's message and notification operations against the test backend and checks the
 * JSON they leave in the tree. A test seeds nodes, starts an asynchronous operation, and pumps
 * frames with RunUntil until callbacks have filled its local counters or vectors; the expectations
 * follow that wait. Where several paths must change together, a ValueRecorder is attached first
 * and its calls are counted, since each separate change would add another recorded snapshot.
 * Message texts are numbered in key order, so a page of history can be compared with a numeric
 * range.
 */
#include "BackendTestSupport.h"

#include "backend/schema/DatabasePaths.h"
#include "platform/backend/PushKeyGenerator.h"

#include <nlohmann/json.hpp>

using namespace ZELK;
using namespace BackendTesting;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

using Json = nlohmann::json;

class MessageOperationsTest : public TransportTest {
protected:
    // Stores `count` messages at the channel's path under increasing keys and returns
    // the keys.
    std::vector<std::string> FillChannel(const std::string& path, int count)
    {
        // An explicit object, because a default Json value is null and would dump as "null" when
        // count is 0.
        Json channel = Json::object();
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) {
            // The argument rises with i, which keeps keys and texts in step: keys[2] belongs to
            // "m2". The tests index keys by message number and depend on this.
            std::string key = Platform::PushKeyGenerator::Shared().Next(1'700'000'000'000 + i);
            // The stored team is 1, which is Team::A and not Unassigned, so a reader that took it
            // over would be noticed.
            channel[key] = { { "name", "Player" }, { "team", 1 }, { "userId", "u" + std::to_string(i) }, { "message", "m" + std::to_string(i) } };
            keys.push_back(key);
        }
        WriteJson(path, channel.dump());
        return keys;
    }

    // Reduces messages to their texts so that one expectation covers the content, number and order
    // of a page.
    static std::vector<std::string> Texts(const std::vector<Schema::Message>& messages)
    {
        std::vector<std::string> texts;
        for (auto& message : messages)
            texts.push_back(message.message);
        return texts;
    }

    // The upper bound is excluded: Range(2, 12) gives the ten texts "m2" to "m11", and equal
    // bounds give an empty list.
    static std::vector<std::string> Range(int from, int to)
    {
        std::vector<std::string> texts;
        for (int i = from; i < to; ++i)
            texts.push_back("m" + std::to_string(i));
        return texts;
    }
};

// The record carries Team::B, yet the tests expect team 0 in the stored node. That difference
// shows that a save does not copy the sender's team into the tree.
Schema::Message FromAdmin(std::string text)
{
    Schema::Message message;
    message.name = "Kim";
    message.userId = "admin";
    message.message = std::move(text);
    message.team = Schema::Team::B;
    return message;
}

TEST_P(MessageOperationsTest, SaveMessageWritesOneKeyIntoEachChosenChannelInOneUpdate)
{
    ValueRecorder recorder(Root().Child("messages"));
    // Waiting for the first call makes texts[0] the state before the save, so that texts[1] can
    // only come from the save itself.
    ASSERT_TRUE(RunUntil([&] { return recorder.texts.size() == 1; }, "the recorder's first call"));
    Outcome both;
    handler->SaveMessage("m1", true, true, FromAdmin("Regroup"), both.OnComplete(), both.OnError());
    // The wait accepts two or more snapshots, so a surplus one ends it too and is then reported by
    // the exact count below instead of by a timeout.
    ASSERT_TRUE(RunUntil([&] { return both.Ended() && recorder.texts.size() >= 2; }, "the save and its change"));
    // Gives a second, separate change time to arrive. Without these frames, two updates in a row
    // could pass for one.
    RunFrames(3);
    EXPECT_EQ(both.completed, 1);
    ASSERT_EQ(recorder.texts.size(), 2u) << "one update";

    Json messages = Json::parse(recorder.texts[1]);
    ASSERT_EQ(messages.size(), 2u);
    Json teamA = messages["m1_A"], teamB = messages["m1_B"];
    ASSERT_EQ(teamA.size(), 1u);
    ASSERT_EQ(teamB.size(), 1u);
    EXPECT_EQ(teamA.begin().key(), teamB.begin().key()) << "the same key in both channels";
    Json expected = Json::parse(R"({"name":"Kim","team":0,"userId":"admin","message":"Regroup"})");
    EXPECT_EQ(teamA.begin().value(), expected);
    EXPECT_EQ(teamB.begin().value(), expected);
    EXPECT_FALSE(messages.contains("m1")) << "nothing is written where the key was taken";

    Outcome onlyB, neither;
    handler->SaveMessage("m2", false, true, FromAdmin("Hold"), onlyB.OnComplete(), onlyB.OnError());
    // Choosing no channel is not an error: the save still completes, which makes the sum below 1 +
    // 1 = 2, but no node for m3 appears.
    handler->SaveMessage("m3", false, false, FromAdmin("Lost"), neither.OnComplete(), neither.OnError());
    ASSERT_TRUE(RunUntil([&] { return onlyB.Ended() && neither.Ended(); }, "both saves"));
    EXPECT_EQ(onlyB.completed + neither.completed, 2);
    Json after = ReadNode("messages");
    EXPECT_TRUE(after.contains("m2_B"));
    EXPECT_FALSE(after.contains("m2_A"));
    EXPECT_FALSE(after.contains("m3_A") || after.contains("m3_B") || after.contains("m3"));
}

TEST_P(MessageOperationsTest, AFailedSaveLogsErrorAndCallsOnError)
{
    // The capture has to exist before the save starts, or an error logged straight away would be
    // missed.
    LogCapture log;
    Outcome outcome;
    // A Firebase key may not contain '#', so the path built from this id is refused and the save
    // has to end in onError.
    handler->SaveMessage("m#1", true, false, FromAdmin("Regroup"), outcome.OnComplete(), outcome.OnError());
    ASSERT_TRUE(RunUntil([&] { return outcome.Ended(); }, "the refused save"));
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Error"));
}

TEST_P(MessageOperationsTest, GetMessagesDeliversTheLastMessagesThenNewOnesUntilUnsubscribed)
{
    // Two messages more than the limit of 10, so m0 and m1 must be left out and the first one
    // delivered is m2 with keys[2].
    auto keys = FillChannel("messages/m1_A", 12);
    std::vector<Schema::Message> received;
    auto unsubscribe = handler->GetMessages(
        "m1", Schema::Team::A, [&](Schema::Message message) { received.push_back(message); }, 10);
    ASSERT_TRUE(RunUntil([&] { return received.size() == 10; }, "the last ten messages"));
    EXPECT_EQ(Texts(received), Range(2, 12));
    // The stored nodes have no id field, so the id can only have been filled in from the node's
    // key.
    EXPECT_EQ(received[0].id, keys[2]);
    EXPECT_EQ(received[0].userId, "u2");
    EXPECT_EQ(received[0].team, Schema::Team::Unassigned) << "the node's team key is never read";

    Outcome sent;
    handler->SaveMessage("m1", true, false, FromAdmin("New"), sent.OnComplete(), sent.OnError());
    // The limit bounds the history sent at the start, not the total: the eleventh message arrives
    // through the same subscription.
    ASSERT_TRUE(RunUntil([&] { return received.size() == 11; }, "the new message"));
    EXPECT_EQ(received.back().message, "New");
    EXPECT_EQ(received.back().userId, "admin");

    unsubscribe();
    Outcome later;
    handler->SaveMessage("m1", true, false, FromAdmin("Unheard"), later.OnComplete(), later.OnError());
    ASSERT_TRUE(RunUntil([&] { return later.Ended(); }, "the later save"));
    // The save's completion does not prove that listeners have been served, so a few more frames
    // give a late delivery the chance to show up.
    RunFrames(5);
    EXPECT_EQ(received.size(), 11u);
}

TEST_P(MessageOperationsTest, GetMessagesForUnassignedListensOnTheChannelWithoutSuffix)
{
    // The two channels hold different numbers of messages, so listening on the wrong one cannot
    // produce the expected counts of 2 and 3.
    FillChannel("messages/m1", 2);
    FillChannel("messages/m1_B", 3);
    std::vector<Schema::Message> unassigned, teamB;
    auto stopUnassigned = handler->GetMessages(
        "m1", Schema::Team::Unassigned, [&](Schema::Message message) { unassigned.push_back(message); }, 10);
    auto stopB = handler->GetMessages(
        "m1", Schema::Team::B, [&](Schema::Message message) { teamB.push_back(message); }, 10);
    ASSERT_TRUE(RunUntil([&] { return unassigned.size() == 2 && teamB.size() == 3; }, "both channels"));
    // A message leaking in from the suffixed channel would raise the count of 2 during these
    // frames.
    RunFrames(3);
    EXPECT_EQ(unassigned.size(), 2u);
    // The callbacks hold references to the local vectors, so both subscriptions end before those
    // vectors are destroyed.
    stopUnassigned();
    stopB();
}

TEST_P(MessageOperationsTest, LoadOlderMessagesGivesThePageDirectlyBeforeTheOldestKey)
{
    auto keys = FillChannel("messages/m1_A", 30);
    // The number in oldest serves both as index into keys and as message number. The page ends
    // just before it and holds at most limit messages: 25 with a limit of 10 gives m15 to m24, and
    // 3 with the same limit gives m0 to m2.
    struct Case {
        const char* what;
        int oldest;
        int limit;
        std::vector<std::string> expected;
    } cases[] = {
        { .what = "the first message has nothing before it", .oldest = 0, .limit = 10, .expected = {} },
        { .what = "25 older messages, a page of 10", .oldest = 25, .limit = 10, .expected = Range(15, 25) },
        { .what = "fewer older messages than the limit", .oldest = 3, .limit = 10, .expected = Range(0, 3) },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The optional tells an answer that has not come yet from an empty page, which is the
        // correct answer in the first case.
        std::optional<std::vector<Schema::Message>> page;
        handler->LoadOlderMessages(
            "m1", Schema::Team::A, keys[row.oldest], row.limit, [&](auto messages) { page = std::move(messages); }, nullptr);
        ASSERT_TRUE(RunUntil([&] { return page.has_value(); }, "the page"));
        EXPECT_EQ(Texts(*page), row.expected);
        if (!page->empty()) {
            // The first message sits as many places before the oldest key as the page is long: 25
            // - 10 gives keys[15], and 3 - 3 gives keys[0].
            EXPECT_EQ(page->front().id, keys[row.oldest - row.expected.size()]);
        }
    }
}

TEST_P(MessageOperationsTest, LoadOlderMessagesKeepsEveryOlderMessageWhenTheOldestOneIsGone)
{
    auto keys = FillChannel("messages/m1_B", 20);
    // Only the node of m15 goes away. Its key is still passed below, where it marks a position in
    // the key order and need not exist.
    WriteJson(DatabasePaths::ChannelMessage("m1", Schema::Team::B, keys[15]), "");
    std::optional<std::vector<Schema::Message>> page;
    handler->LoadOlderMessages(
        "m1", Schema::Team::B, keys[15], 10, [&](auto messages) { page = std::move(messages); }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return page.has_value(); }, "the page"));
    // Expects m5 to m14. Reading up to and including the given key and then dropping the last
    // entry would lose m14 here, because the entry to be dropped is no longer there.
    EXPECT_EQ(Texts(*page), Range(5, 15)) << "the ten directly before the removed message";
}

TEST_P(MessageOperationsTest, SaveNotificationStoresTitleAndBodyUnderANewKeyPerUser)
{
    Schema::Notification notif;
    notif.title = "Zone lost";
    notif.body = "Team B holds the hill.";
    // Filled so that the comparison with the stored node, which has only title and body, really
    // shows that data is left out.
    notif.data.Set("kind", "zone");
    ValueRecorder recorder(Root().Child("notifs"));
    ASSERT_TRUE(RunUntil([&] { return recorder.texts.size() == 1; }, "the recorder's first call"));
    Outcome saved;
    handler->SaveNotification("m1", { "u1", "u2" }, notif, saved.OnComplete(), saved.OnError());
    ASSERT_TRUE(RunUntil([&] { return saved.Ended() && recorder.texts.size() >= 2; }, "the save and its change"));
    RunFrames(3);
    EXPECT_EQ(saved.completed, 1);
    ASSERT_EQ(recorder.texts.size(), 2u) << "one update";

    Json stored = Json::parse(recorder.texts[1])["m1"];
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(stored["u1"].size(), 1u);
    ASSERT_EQ(stored["u2"].size(), 1u);
    // Each user gets a key of their own, unlike a message, which has the same key in both
    // channels.
    EXPECT_NE(stored["u1"].begin().key(), stored["u2"].begin().key());
    Json expected = Json::parse(R"({"title":"Zone lost","body":"Team B holds the hill."})");
    EXPECT_EQ(stored["u1"].begin().value(), expected) << "data is not stored";
    EXPECT_EQ(stored["u2"].begin().value(), expected);

    Outcome nobody;
    // An empty list of users has nothing to write but must still report completion, or a caller
    // waiting for the end would never go on.
    handler->SaveNotification("m2", {}, notif, nobody.OnComplete(), nobody.OnError());
    ASSERT_TRUE(RunUntil([&] { return nobody.Ended(); }, "the empty save"));
    EXPECT_EQ(nobody.completed, 1);
    EXPECT_FALSE(ReadNode("notifs").contains("m2"));
}

TEST_P(MessageOperationsTest, SaveBroadcastWritesBothChannelsAndEveryNotificationInOneUpdate)
{
    WriteJson("seed", "1");
    // The recorder sits at the root because the broadcast touches both messages and notifs. Only a
    // common ancestor can show that they changed in the same update.
    ValueRecorder recorder(Root());
    ASSERT_TRUE(RunUntil([&] { return recorder.texts.size() == 1; }, "the recorder's first call"));
    Outcome sent;
    handler->SaveBroadcast("m1", { "u-a", "u-b", "u-none" }, FromAdmin("Game stopped: injury at the bridge"), sent.OnComplete(), sent.OnError());
    ASSERT_TRUE(RunUntil([&] { return sent.Ended() && recorder.texts.size() >= 2; }, "the broadcast and its change"));
    RunFrames(3);
    EXPECT_EQ(sent.completed, 1);
    ASSERT_EQ(recorder.texts.size(), 2u) << "one update";

    Json tree = Json::parse(recorder.texts[1]);
    Json teamA = tree["messages"]["m1_A"], teamB = tree["messages"]["m1_B"];
    ASSERT_EQ(teamA.size(), 1u);
    ASSERT_EQ(teamB.size(), 1u);
    EXPECT_EQ(teamA.begin().key(), teamB.begin().key());
    Json message = Json::parse(R"({"name":"Kim","team":0,"userId":"admin","message":"Game stopped: injury at the bridge"})");
    EXPECT_EQ(teamA.begin().value(), message);
    EXPECT_EQ(teamB.begin().value(), message);
    // The test writes no members for m1, so the three recipients come from the list given to the
    // call.
    Json notifs = tree["notifs"]["m1"];
    ASSERT_EQ(notifs.size(), 3u) << "every member, of a team or not";
    // The caller passes no title: SaveBroadcast supplies "All players" itself and uses the message
    // text as the body.
    Json notif = Json::parse(R"({"title":"All players","body":"Game stopped: injury at the bridge"})");
    for (const char* user : { "u-a", "u-b", "u-none" }) {
        ASSERT_EQ(notifs[user].size(), 1u) << user;
        EXPECT_EQ(notifs[user].begin().value(), notif) << user;
    }
}

// The TEST_P bodies above run only because the suite is instantiated here.
INSTANTIATE_TRANSPORTS(MessageOperationsTest);

}
