/*
 * Exercises the match operations of FirebaseDatabaseHandler against a real tree: reads, lists,
 * creation, settings, member fields, positions and removal. A test typically seeds nodes directly,
 * calls the handler, runs frames until a callback or a stored value shows the result, and then
 * reads the tree back. The parameterized suite runs over both the embedded backend and the REST
 * transport, while one plain fixture test completes its reads by hand to control their order.
 * Callbacks write to locals of the test, so those locals must outlive the wait.
 */
#include "BackendTestSupport.h"

#include "backend/AsyncHelper.h"
#include "backend/JoinedMatchesRead.h"
#include "backend/schema/DatabasePaths.h"
#include "backend/schema/DateTimeExtensions.h"

#include <nlohmann/json.hpp>

using namespace ZELK;
using namespace BackendTesting;

namespace {

// Nodes are compared without regard to key order: the tree lists children by key.
using Json = nlohmann::json;

// Adds nothing to its base, but gives the suite a name of its own, to which the instantiation at
// the end of the file attaches both transports.
class MatchOperationsTest : public TransportTest { };

TEST_P(MatchOperationsTest, GetMatchOnceGivesARecordWithItsIdAlsoForAMissingMatch)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"North","startingLives":5,"members":{"u1":{"role":2}}})");
    std::optional<Schema::Match> found, missing;
    handler->GetMatchOnce(
        "m1", [&](Schema::Match match) { found = std::move(match); }, nullptr);
    handler->GetMatchOnce(
        "nothing", [&](Schema::Match match) { missing = std::move(match); }, nullptr);
    // Waits for both results together, because the order in which two independent reads finish is
    // not part of the test.
    ASSERT_TRUE(RunUntil([&] { return found && missing; }, "both reads"));
    EXPECT_EQ(found->id, "m1");
    EXPECT_EQ(found->startingLives, 5);
    EXPECT_EQ(found->members.Find("u1")->role, Schema::Role::SquadLeader);
    // A missing match arrives as a default record carrying only the requested id. Callers
    // therefore cannot take a call of the success callback as proof that the match exists.
    Schema::Match expected;
    expected.id = "nothing";
    EXPECT_EQ(*missing, expected);
}

TEST_P(MatchOperationsTest, MatchListsKeepTheSnapshotOrderAndTheOngoingQueryFilters)
{
    // The keys are written as m3, m1, m2, so the order m1, m2, m3 expected below has to come from
    // the snapshot and not from the order of writing.
    WriteJson(DatabasePaths::Matches(),
        R"({"m3":{"name":"C","statusCode":1},"m1":{"name":"A","statusCode":0},"m2":{"name":"B","statusCode":1,"zones":{"z":{"name":"Z"}}}})");
    std::optional<Schema::RecordMap<Schema::Match>> all, ongoing;
    handler->GetMatchesOnce([&](auto matches) { all = std::move(matches); }, nullptr);
    handler->GetOngoingMatchesOnce([&](auto matches) { ongoing = std::move(matches); }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return all && ongoing; }, "both lists"));

    std::vector<std::string> allIds, ongoingIds;
    for (auto& [id, match] : *all) {
        // The stored nodes have no id field; the record gets its id from the key it is stored
        // under.
        EXPECT_EQ(match.id, id);
        allIds.push_back(id);
    }
    for (auto& [id, match] : *ongoing)
        ongoingIds.push_back(id);
    EXPECT_EQ(allIds, (std::vector<std::string> { "m1", "m2", "m3" }));
    EXPECT_EQ(ongoingIds, (std::vector<std::string> { "m2", "m3" }));
    EXPECT_EQ(all->Find("m2")->zones.Find("z")->name, "Z");

    // Now m1 and m3 have status 0 and m2 has status 2, so no match has the ongoing status 1 any
    // more.
    WriteJson(DatabasePaths::MatchField("m2", "statusCode"), "2");
    WriteJson(DatabasePaths::MatchField("m3", "statusCode"), "0");
    Outcome none;
    std::optional<Schema::RecordMap<Schema::Match>> empty;
    // The success callback is counted by hand because it also keeps the list. Waiting on either
    // outcome lets a wrong error call fail the test at once instead of running into the watchdog.
    handler->GetOngoingMatchesOnce([&](auto matches) { empty = std::move(matches); ++none.completed; }, none.OnError());
    ASSERT_TRUE(RunUntil([&] { return none.Ended(); }, "the empty list"));
    EXPECT_EQ(none.completed, 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Empty());
}

TEST_P(MatchOperationsTest, JoinedMatchesCompleteOnceWithEveryMatchThatCouldBeRead)
{
    int calls = 0;
    std::optional<Schema::RecordMap<Schema::Match>> result;
    handler->GetJoinedMatches(
        "u1", [&](auto matches) { result = std::move(matches); ++calls; }, [&] { ADD_FAILURE() << "onError"; });
    // The user has no joined entries yet, so there is no single read whose end could trigger the
    // callback; it must come all the same.
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }, "the joined matches without entries"));
    // The extra frames give a wrong second call time to arrive before the count is checked.
    RunFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result->Empty());

    // Both matches are listed as joined, but only m1 gets a node.
    WriteJson(DatabasePaths::JoinedMatches("u1"), R"({"m1":true,"m2":true})");
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"One"})");
    calls = 0;
    handler->GetJoinedMatches(
        "u1", [&](auto matches) { result = std::move(matches); ++calls; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }, "the joined matches"));
    RunFrames(3);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(result->Size(), 2u);
    EXPECT_EQ(result->Find("m1")->name, "One");
    EXPECT_EQ(result->Find("m2")->id, "m2") << "a joined match without a node still reads as a record";

    // A database key may not contain a dot, so this read is refused and has to end in onError, not
    // in an empty list.
    Outcome refused;
    handler->GetJoinedMatches(
        "bad.user", [&](auto) { ++refused.completed; }, refused.OnError());
    ASSERT_TRUE(RunUntil([&] { return refused.Ended(); }, "the refused read"));
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(refused.completed, 0);
}

TEST_F(BackendTest, JoinedMatchesLeaveOutAReadThatFails)
{
    // Three reads through the task bridge that end in another order than they were
    // started, the second one faulted.
    std::map<std::string, Platform::TaskSource<Schema::Match>> reads;
    // Stands in for the handler's single read. Indexing the map creates a task source for each
    // match on first use, and the read stays open until the test completes that source below.
    auto readOne = [&](const std::string& matchId, std::function<void(Schema::Match)> onRead, std::function<void()> onFailed) {
        AsyncHelper::RunAsyncTask<Schema::Match>(reads[matchId].GetTask(), [onRead, onFailed](Platform::Task<Schema::Match> task) {
            if (task.IsFaulted())
                onFailed();
            else
                onRead(task.Result());
        });
    };
    int calls = 0;
    JoinedMatchesRead::Result result;
    JoinedMatchesRead::Run({ "m1", "m2", "m3" }, readOne, [&](JoinedMatchesRead::Result matches) {
        result = std::move(matches);
        ++calls;
    });
    Schema::Match third;
    third.name = "Third";
    // The reads end as m3, m2, m1. The callback may come only after the last one, and the failed
    // m2 counts as ended although it adds no record.
    reads["m3"].SetResult(third);
    // The frames let the completion reach the callback, so the reads really finish in this order
    // and not all at once at the end.
    RunFrames(2);
    reads["m2"].SetError({ "permission-denied", "Permission denied" });
    RunFrames(2);
    EXPECT_EQ(calls, 0) << "one read is still running";
    Schema::Match first;
    first.name = "First";
    reads["m1"].SetResult(first);
    RunFrames(3);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(result.Size(), 2u);
    EXPECT_EQ(result.begin()->first, "m3") << "the map fills in the order the reads finish";
    EXPECT_EQ(result.Find("m1")->name, "First");
    EXPECT_FALSE(result.Contains("m2"));
}

// The decrement is sent as an operation on the stored number instead of a computed value. The
// count goes 30, 29, 28, and after the correction to 10 it goes to 9 and not to 27.
TEST_P(MatchOperationsTest, AnIncrementChangesWhatIsStoredWhateverTheWriterLastRead)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"Park","livesA":30})");
    auto decrement = [&](const char* field) {
        // Awaiting each update makes the next check read a settled value.
        return Await(Root().UpdateChildrenAsync({ { DatabasePaths::MatchField("m1", field), Platform::DatabaseValue::Increment(-1) } }));
    };
    ASSERT_TRUE(decrement("livesA"));
    ASSERT_TRUE(decrement("livesA"));
    EXPECT_EQ(ReadJson(DatabasePaths::MatchField("m1", "livesA")), "28");
    // An administrator's correction is what the next death counts down from.
    WriteJson(DatabasePaths::MatchField("m1", "livesA"), "10");
    ASSERT_TRUE(decrement("livesA"));
    EXPECT_EQ(ReadJson(DatabasePaths::MatchField("m1", "livesA")), "9");
    ASSERT_TRUE(decrement("livesB"));
    EXPECT_EQ(ReadJson(DatabasePaths::MatchField("m1", "livesB")), "-1") << "where no number is stored the increment is the value";
}

TEST_P(MatchOperationsTest, GetMatchNameGivesTheTextOrNothing)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"North"})");
    // This match exists without a name. The success callback is still expected, so a nameless
    // match does not look like a failed read.
    WriteJson(DatabasePaths::Match("m2"), R"({"statusCode":1})");
    std::optional<std::string> named, unnamed;
    handler->GetMatchName(
        "m1", [&](std::string name) { named = name; }, nullptr);
    handler->GetMatchName(
        "m2", [&](std::string name) { unnamed = name; }, nullptr);
    ASSERT_TRUE(RunUntil([&] { return named && unnamed; }, "both names"));
    EXPECT_EQ(*named, "North");
    EXPECT_EQ(*unnamed, "");
}

TEST_P(MatchOperationsTest, CreateNewMatchStoresTheWholeRecordUnderANewKeyAndReturnsItWithoutId)
{
    Outcome outcome;
    // The record is returned at once, before the write has ended; only the callbacks tell whether
    // it was stored.
    Schema::Match created = handler->CreateNewMatch("Dawn raid", outcome.OnComplete(), outcome.OnError());
    EXPECT_TRUE(created.id.empty());
    EXPECT_EQ(created.name, "Dawn raid");
    ASSERT_TRUE(RunUntil([&] { return outcome.Ended(); }, "the write"));
    EXPECT_EQ(outcome.completed, 1);

    // The returned record has no id, so the new key is found through the tree, where this is the
    // only match.
    Json matches = ReadNode(DatabasePaths::Matches());
    ASSERT_EQ(matches.size(), 1u);
    const Json& node = matches.begin().value();
    EXPECT_EQ(matches.begin().key().size(), 20u) << "a pushed key";
    std::vector<std::string> keys;
    for (auto& [key, value] : node.items()) {
        keys.push_back(key);
        if (key != "name") {
            // Apart from the name, a new match holds only zero numbers and false flags; a null or
            // a text here would fail.
            EXPECT_TRUE(value == 0 || value == false) << key << " = " << value.dump();
        }
    }
    std::vector<std::string> expected { "name", "statusCode", "startingLives", "livesA", "livesB", "maxHeals", "mapCenterLat",
        "mapCenterLong", "lastUpdate", "leadChangeTimestamp", "livesOnLeadChange", "captureLead", "healTime", "healDistance",
        "droneTime", "droneAActive", "droneBActive", "droneATimestamp", "droneBTimestamp", "captureLeadTime" };
    // Both lists are sorted, so only the set of fields counts. A field newly stored by
    // CreateNewMatch must be added to the expected list as well.
    std::sort(keys.begin(), keys.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected) << "no id, members, zones or waypoints";
    EXPECT_EQ(node["name"], "Dawn raid");
}

TEST_P(MatchOperationsTest, MemberSettersWriteOneIntegerField)
{
    // The four fields under test start at 0 and each row writes another value, so a setter that
    // does nothing is noticed. The latitude belongs to no setter and must survive them all.
    const std::string member = R"({"role":0,"team":0,"deaths":0,"status":0,"latitude":1.5})";
    struct Case {
        const char* key;
        std::function<void(Outcome&)> call;
        int expected;
    } cases[] = {
        { .key = "role", .call = [&](Outcome& o) { handler->SetRole("m1", "u1", Schema::Role::Commander, o.OnComplete(), o.OnError()); }, .expected = 3 },
        { .key = "team", .call = [&](Outcome& o) { handler->SetTeam("m1", "u1", Schema::Team::B, o.OnComplete(), o.OnError()); }, .expected = 2 },
        { .key = "deaths", .call = [&](Outcome& o) { handler->SetDeaths("m1", "u1", 4, o.OnComplete(), o.OnError()); }, .expected = 4 },
        // Healing is stored as -1.
        { .key = "status", .call = [&](Outcome& o) { handler->SetStatus("m1", "u1", Schema::Status::Healing, o.OnComplete(), o.OnError()); }, .expected = -1 },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.key);
        // Restores the whole member, so a row does not see what the row before it wrote.
        WriteJson(DatabasePaths::Member("m1", "u1"), member);
        Outcome outcome;
        row.call(outcome);
        ASSERT_TRUE(RunUntil([&] { return outcome.Ended(); }, "the setter"));
        EXPECT_EQ(outcome.completed, 1);
        Json expected = Json::parse(member);
        // The expected node is the seed with a single field replaced; comparing whole nodes also
        // catches a setter that touches a neighbouring field.
        expected[row.key] = row.expected;
        EXPECT_EQ(ReadNode(DatabasePaths::Member("m1", "u1")), expected);
    }
}

TEST_P(MatchOperationsTest, RemoveUserFromMatchRemovesBothNodesOrNeither)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"North","members":{"u1":{"team":1},"u2":{"team":2}}})");
    // The entry m9 and the member u2 are there to show that only the one pairing is removed.
    WriteJson(DatabasePaths::JoinedMatches("u1"), R"({"m1":true,"m9":true})");
    Outcome removed;
    handler->RemoveUserFromMatch("m1", "u1", removed.OnComplete(), removed.OnError());
    ASSERT_TRUE(RunUntil([&] { return removed.Ended(); }, "the removal"));
    EXPECT_EQ(removed.completed, 1);
    EXPECT_EQ(ReadNode(DatabasePaths::Members("m1")), Json::parse(R"({"u2":{"team":2}})"));
    EXPECT_EQ(ReadNode(DatabasePaths::JoinedMatches("u1")), Json::parse(R"({"m9":true})"));

    // Puts u1 back, so that the count of 2 below means the refused call removed neither member.
    WriteJson(DatabasePaths::Member("m1", "u1"), R"({"team":1})");
    Outcome refused;
    // A closing bracket is not allowed in a database key, which makes the whole removal fail.
    handler->RemoveUserFromMatch("m1", "u1]", refused.OnComplete(), refused.OnError());
    ASSERT_TRUE(RunUntil([&] { return refused.Ended(); }, "the refused removal"));
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(refused.completed, 0);
    EXPECT_EQ(ReadNode(DatabasePaths::Members("m1")).size(), 2u) << "nothing was removed";
}

TEST_P(MatchOperationsTest, StartMatchWritesStatusAndBothLivesInOneUpdate)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"North","statusCode":0,"startingLives":5,"livesA":0,"livesB":0})");
    // Listening has to start before the match does: the first event delivers the existing node,
    // and what comes after it is the effect of StartMatch.
    ValueRecorder recorder(Root().Child(DatabasePaths::Match("m1")));
    ASSERT_TRUE(RunUntil([&] { return recorder.texts.size() == 1; }, "the recorder's first call"));

    Outcome outcome;
    handler->StartMatch("m1", 5, outcome.OnComplete(), outcome.OnError());
    ASSERT_TRUE(RunUntil([&] { return outcome.Ended() && recorder.texts.size() >= 2; }, "the start and its change"));
    // Separate writes for the status and the lives could arrive as several events; these frames
    // let any further ones come in before the count.
    RunFrames(5);
    EXPECT_EQ(outcome.completed, 1);
    ASSERT_EQ(recorder.texts.size(), 2u) << "one change";
    EXPECT_EQ(Json::parse(recorder.texts[1]), Json::parse(R"({"livesA":5,"livesB":5,"name":"North","startingLives":5,"statusCode":1})"));
}

TEST_P(MatchOperationsTest, SetMatchStatusAndSettingsWriteOnlyTheirFields)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"North","statusCode":1,"livesA":3,"droneAActive":true})");
    Schema::Match settings;
    settings.name = "North ridge";
    settings.startingLives = 10;
    settings.maxHeals = 2;
    settings.healDistance = 15;
    settings.healTime = 30;
    settings.droneTime = 60;
    // The coordinates are floats, yet the node below is expected to hold 47.3769 and not the
    // longer digits of the float widened to a double.
    settings.mapCenterLat = 47.3769f;
    settings.mapCenterLong = 8.5417f;
    settings.captureLeadTime = 120;
    // Neither this value nor the status below belongs to the settings. The stored livesA must stay
    // 3, and the final status 2 must come from SetMatchStatus.
    settings.livesA = 99;
    settings.statusCode = Schema::MatchStatus::OnStandby;
    Outcome saved, ended;
    handler->UpdateMatchSettings("m1", settings, saved.OnComplete(), saved.OnError());
    // Started without waiting for the settings. As the two calls write different fields, the
    // result is the same whichever ends first.
    handler->SetMatchStatus("m1", Schema::MatchStatus::Completed, ended.OnComplete(), ended.OnError());
    ASSERT_TRUE(RunUntil([&] { return saved.Ended() && ended.Ended(); }, "both writes"));
    EXPECT_EQ(saved.completed + ended.completed, 2);

    Json node = ReadNode(DatabasePaths::Match("m1"));
    EXPECT_EQ(node, Json::parse(R"({"captureLeadTime":120,"droneAActive":true,"droneTime":60,"healDistance":15,"healTime":30,
        "livesA":3,"mapCenterLat":47.3769,"mapCenterLong":8.5417,"maxHeals":2,"name":"North ridge","startingLives":10,"statusCode":2})"));
}

TEST_P(MatchOperationsTest, PositionUpdatesWriteTheUserAndTheMemberWhenGivenAMatch)
{
    WriteJson(DatabasePaths::Match("m1"), R"({"name":"North","members":{"u1":{"team":1}}})");
    WriteJson(DatabasePaths::User("u1"), R"({"name":"Kim","type":1})");
    // The longitude comes before the latitude: 8.5 is stored as longitude and 47.25 as latitude.
    // The numbers have exact binary forms, so the stored text can be compared literally.
    handler->UpdateLocation("u1", 8.5f, 47.25f, "");
    // No callback is passed for a position update, so the test polls the tree until the new value
    // appears.
    ASSERT_TRUE(RunUntil([&] { return ReadJson(DatabasePaths::UserField("u1", "latitude")) == "47.25"; }, "the user's position"));
    EXPECT_EQ(ReadNode(DatabasePaths::User("u1")), Json::parse(R"({"latitude":47.25,"longitude":8.5,"name":"Kim","type":1})"));
    EXPECT_EQ(ReadNode(DatabasePaths::Matches()), Json::parse(R"({"m1":{"name":"North","members":{"u1":{"team":1}}}})"))
        << "no match id, no member write";

    // The times taken before the call and after the read enclose lastUpdate, which is thus checked
    // in whole seconds without a fixed clock.
    std::int64_t before = DateTimeExtensions::NowUnixTimeSeconds();
    handler->UpdateLocation("u1", 8.75f, 47.5f, "m1");
    ASSERT_TRUE(RunUntil([&] { return ReadJson(DatabasePaths::MemberField("m1", "u1", "latitude")) == "47.5"; }, "the member's position"));
    Json member = ReadNode(DatabasePaths::Member("m1", "u1"));
    EXPECT_EQ(member["longitude"], 8.75);
    ASSERT_TRUE(member["lastUpdate"].is_number_integer());
    EXPECT_GE(member["lastUpdate"].get<std::int64_t>(), before);
    EXPECT_LE(member["lastUpdate"].get<std::int64_t>(), DateTimeExtensions::NowUnixTimeSeconds());
    EXPECT_EQ(ReadNode(DatabasePaths::UserField("u1", "longitude")), 8.75);

    // Here the match id is the second argument, while UpdateLocation takes it last; both ids are
    // strings, so the compiler does not notice a swap.
    handler->UpdateLocationInMatch("u1", "m1", -3.5f, 51.125f);
    ASSERT_TRUE(RunUntil([&] { return ReadJson(DatabasePaths::MemberField("m1", "u1", "latitude")) == "51.125"; }, "the member only"));
    // The user keeps the 47.5 of the previous call, while the member has moved to 51.125.
    EXPECT_EQ(ReadNode(DatabasePaths::UserField("u1", "latitude")), 47.5);
}

TEST_P(MatchOperationsTest, AFailedWriteCallsOnlyOnErrorAndAbsentCallbacksAreSkipped)
{
    Outcome outcome;
    // The dot makes the match id an invalid key, so the write is refused on both transports.
    handler->SetTeam("m.1", "u1", Schema::Team::A, outcome.OnComplete(), outcome.OnError());
    // The three calls without callbacks cover a failing write, a valid write and a list read; each
    // has to end without calling an empty function.
    handler->SetTeam("m.1", "u1", Schema::Team::A, nullptr, nullptr);
    handler->SetTeam("m1", "u1", Schema::Team::A, nullptr, nullptr);
    handler->GetMatchesOnce(nullptr, nullptr);
    ASSERT_TRUE(RunUntil([&] { return outcome.Ended(); }, "the refused write"));
    // Only the first call can be waited for, so these frames give the others time to end while the
    // test is still running.
    RunFrames(3);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.completed, 0);
}

// Creates an Embedded and a Rest variant of each TEST_P above. The Rest variants need the server
// executable, and their SetUp fails with the reason when it cannot start.
INSTANTIATE_TRANSPORTS(MatchOperationsTest);

}
