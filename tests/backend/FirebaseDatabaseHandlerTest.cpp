/*
 * Checks how the handler follows a match: StartService attaches a listener, each change is read
 * into one long-lived record and raised through onMatchUpdate, and StopService detaches the
 * listener. The fixture seeds two matches and appends the match name on every raise, so the length
 * of updates is what the tests wait on before they look at the record. To move to another match, a
 * test stops the service before starting it again. GetMatch is also called directly, and one
 * separate test covers the handler's first frame.
 */
#include "BackendTestSupport.h"

#include "backend/schema/DatabasePaths.h"

using namespace ZELK;
using namespace BackendTesting;
using Platform::LogCapture;
using Platform::LogLevel;

namespace {

class LiveMatchServiceTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        // livesA and zones exist in m1 but not in m2. The restart test needs this difference to
        // tell fields that are kept from maps that are refilled.
        WriteJson(DatabasePaths::Match("m1"),
            R"({"name":"North field","statusCode":0,"livesA":7,"captureLeadTime":30,)"
            R"("members":{"u1":{"team":1,"status":-1},"u2":{"team":2}},"zones":{"z1":{"name":"Hill"}}})");
        WriteJson(DatabasePaths::Match("m2"), R"({"name":"South field","statusCode":1,"members":{"u3":{"team":2}}})");
        handler->onMatchUpdate.Add([this](const Schema::Match& match) { updates.push_back(match.name); });
    }

    std::vector<std::string> updates;
};

TEST_F(BackendTest, TheHandlerStartsOnItsFirstFrameWithTheDefaultApp)
{
    // Cleared first, so that the comparison below can only hold if the single frame has set the
    // weak pointer again.
    FirebaseDatabaseHandler::DefaultInstance.reset();
    LogCapture log;
    RunFrames(1);
    EXPECT_EQ(log.Count(LogLevel::Info, "Initializing Firebase Database"), 1);
    EXPECT_EQ(FirebaseDatabaseHandler::DefaultInstance.lock(), Platform::BackendApp::DefaultInstance());
    EXPECT_EQ(handler->dbRef(), FirebaseConstants::app()->GetDatabase().RootReference()) << "the tree of the named app";
}

TEST_P(LiveMatchServiceTest, TheServiceKeepsTheMatchLiveAndRaisesEveryUpdate)
{
    // Taken before the start, so the later comparison can show that the update did not swap in
    // another object.
    auto record = handler->currentMatch;
    LogCapture log;
    handler->StartService("m1");
    EXPECT_TRUE(log.Contains(LogLevel::Info, "starting service for m1"));
    // Checked before the test runs another frame: the id is set by the call itself, not by the
    // first answer.
    EXPECT_EQ(handler->currentMatchId, "m1");
    ASSERT_TRUE(RunUntil([&] { return updates.size() == 1; }, "the first call of the listener"));
    EXPECT_EQ(handler->currentMatch, record) << "the record is overwritten in place";
    EXPECT_EQ(record->id, "m1");
    EXPECT_EQ(record->livesA, 7);
    ASSERT_EQ(record->members.Size(), 2u);
    EXPECT_EQ(record->members.Find("u1")->status, Schema::Status::Healing);
    // The node of z1 holds only a name, so its id has been filled in from the key in the map.
    EXPECT_EQ(record->zones.Find("z1")->id, "z1");

    // Changes u2 from team 2 to team 1 with a write to one field. A change that deep still has to
    // raise the update of the whole match.
    ASSERT_TRUE(Await(Root().Child(DatabasePaths::MemberField("m1", "u2", "team")).SetValueAsync(std::int32_t(1))));
    ASSERT_TRUE(RunUntil([&] { return updates.size() == 2; }, "the update after a change"));
    EXPECT_EQ(record->members.Find("u2")->team, Schema::Team::A);
}

TEST_P(LiveMatchServiceTest, ARestartForAnotherMatchReusesTheRecordAndRefillsItsMaps)
{
    auto record = handler->currentMatch;
    handler->StartService("m1");
    ASSERT_TRUE(RunUntil([&] { return updates.size() == 1; }, "the first match"));
    handler->StopService();
    handler->StartService("m2");
    ASSERT_TRUE(RunUntil([&] { return updates.size() == 2; }, "the second match"));
    RunFrames(3);
    EXPECT_EQ(updates, (std::vector<std::string> { "North field", "South field" }));
    EXPECT_EQ(handler->currentMatch, record);
    EXPECT_EQ(record->id, "m2");
    EXPECT_EQ(record->statusCode, Schema::MatchStatus::OnGoing);
    // Plain fields and maps behave differently on reuse: livesA stays 7 from m1, while members
    // shrinks from u1 and u2 to u3 alone and zones becomes empty.
    EXPECT_EQ(record->livesA, 7) << "a field missing from the new node keeps the previous value";
    ASSERT_EQ(record->members.Size(), 1u);
    EXPECT_TRUE(record->members.Contains("u3"));
    EXPECT_TRUE(record->zones.Empty());

    ASSERT_TRUE(Await(Root().Child(DatabasePaths::MatchField("m1", "name")).SetValueAsync("Renamed")));
    // Await covers only the write. These frames let an event for m1 arrive if the old listener
    // were still attached.
    RunFrames(5);
    EXPECT_EQ(updates.size(), 2u) << "the stopped service hears nothing of the first match";
}

TEST_P(LiveMatchServiceTest, StoppingTwiceRemovesTheListenerOnce)
{
    // A second listener on the same match acts as the witness: it must go on hearing changes after
    // the service has been stopped twice.
    int otherCalls = 0;
    auto other = handler->GetMatch(
        "m1", [&](const std::shared_ptr<Schema::Match>&, const Schema::MatchChanges&) { ++otherCalls; }, nullptr);
    handler->StartService("m1");
    ASSERT_TRUE(RunUntil([&] { return updates.size() == 1 && otherCalls == 1; }, "both listeners"));

    LogCapture log;
    handler->StopService();
    handler->StopService();
    // The message is logged on each call, so the count says nothing about how often the listener
    // was removed. The other listener's next call settles that.
    EXPECT_EQ(log.Count(LogLevel::Info, "stopping service for m1"), 2);
    EXPECT_TRUE(handler->MatchUpdateUnsubscribe) << "the remover is kept";

    ASSERT_TRUE(Await(Root().Child(DatabasePaths::MatchField("m1", "livesA")).SetValueAsync(std::int32_t(6))));
    ASSERT_TRUE(RunUntil([&] { return otherCalls == 2; }, "the other listener, which the second stop left alone"));
    RunFrames(3);
    EXPECT_EQ(updates.size(), 1u);
    other();

    // Stopping must also work with no remover set. An empty std::function throws when called, so
    // it has to be checked first.
    handler->MatchUpdateUnsubscribe = nullptr;
    handler->StopService();
}

TEST_P(LiveMatchServiceTest, GetMatchMakesOneRecordWhenGivenNoneAndLogsListenerErrors)
{
    std::vector<std::shared_ptr<Schema::Match>> seen;
    auto unsubscribe = handler->GetMatch(
        "m2", [&](const std::shared_ptr<Schema::Match>& match, const Schema::MatchChanges&) { seen.push_back(match); }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 1; }, "the first call"));
    ASSERT_TRUE(Await(Root().Child(DatabasePaths::MatchField("m2", "livesB")).SetValueAsync(std::int32_t(3))));
    ASSERT_TRUE(RunUntil([&] { return seen.size() == 2; }, "the second call"));
    // Both calls pass the same pointer: the record made for the first call is filled again for the
    // second.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[1]->id, "m2");
    EXPECT_EQ(seen[1]->livesB, 3);
    unsubscribe();

    LogCapture log;
    int calls = 0;
    // A Firebase key may not contain '.', so listening fails. The error goes to the log and the
    // match callback is not called.
    auto broken = handler->GetMatch(
        "bad.id", [&](const std::shared_ptr<Schema::Match>&, const Schema::MatchChanges&) { ++calls; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !log.Lines().empty(); }, "the listener error"));
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_FALSE(log.Lines()[0].text.empty()) << "the backend's message";
    EXPECT_EQ(calls, 0);
    broken();

    // A listener without a callback is allowed. There is nothing to compare here; the test passes
    // if the frames and the removal run through.
    auto silent = handler->GetMatch("m2", nullptr, nullptr);
    RunFrames(3);
    silent();
}

INSTANTIATE_TRANSPORTS(LiveMatchServiceTest);

}
