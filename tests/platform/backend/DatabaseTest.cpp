/*
 * Tests the database client over an embedded store, from writes and reads to queries and
 * listeners. Each test gets its own app and store location, starts tasks through references and
 * queries, and waits for them by draining the main-thread queue, which also delivers listener
 * events. Refused input shows up as a faulted task or, for listeners, as an event with an error.
 * Where no event should come, a test drains for a fixed time and checks that the count stayed the
 * same.
 */
#include "platform/backend/Backend.h"
#include "platform/backend/BackendTestSupport.h"
#include "platform/core/Log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Testing;

namespace {
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts on across the tests, so each one opens a location of its own. The app's name
        // stays the same, which works because the folders member has destroyed earlier apps before
        // SetUp runs.
        static int count = 0;
        app = BackendApp::Create(EmbeddedOptions(":memory:database-test-" + std::to_string(count++)), "DatabaseTest");
        root = app->GetDatabase().RootReference();
    }

    // Gives null when nothing exists at the path, but a text when the read faults or times out, so
    // that a failed read can't pass for an empty location.
    Json Read(const std::string& path)
    {
        auto task = root.Child(path).GetValueAsync();
        if (!Finish(task) || !task.IsCompletedSuccessfully())
            return "read failed";
        auto value = task.Result().Value();
        return value ? *value : Json(nullptr);
    }

    // Waits for the write to end and drains the main queue meanwhile, so listener events may
    // already have been delivered when it returns.
    void Write(const std::string& path, const std::string& json) { ExpectSucceeded(root.Child(path).SetRawJsonValueAsync(json)); }

    // Keeps the snapshot's own order, which is what the ordering and window tests compare.
    static std::vector<std::string> Keys(const DataSnapshot& snapshot)
    {
        std::vector<std::string> keys;
        for (const auto& child : snapshot.Children())
            keys.push_back(child.Key());
        return keys;
    }

    // A channel of `count` messages under keys made in order.
    std::vector<std::string> FillChannel(const std::string& channel, int count)
    {
        std::vector<std::string> keys;
        DatabaseUpdate update;
        for (int i = 0; i < count; ++i) {
            // Push only makes a key, so the whole channel can go into one update, with paths
            // relative to the root. Callers compare the returned list with query results by key,
            // which relies on later keys sorting after earlier ones.
            auto key = root.Child(channel).Push().Key();
            keys.push_back(key);
            update.emplace_back(channel + "/" + key + "/message", "m" + std::to_string(i));
        }
        ExpectSucceeded(root.UpdateChildrenAsync(update));
        return keys;
    }

    // Declared before app and root, so it is ready when SetUp creates the app and is destroyed
    // after both have been released.
    TemporaryUserFolders folders;
    std::shared_ptr<BackendApp> app;
    DatabaseReference root;
};
}

TEST_F(DatabaseTest, SetGetAndRemoveFollowTheTreeRules)
{
    Write("matches/m1", R"({"name":"North","empty":{},"gone":null,"list":["a","b"]})");
    EXPECT_EQ(Read("matches/m1"), Json::parse(R"({"list":{"0":"a","1":"b"},"name":"North"})")) << "no empty nodes, arrays as objects, by key";

    ExpectSucceeded(root.Child("matches/m1/name").SetRawJsonValueAsync(""));
    // The name and the list were the only children stored under m1, so once both are gone m1
    // vanishes, and matches with it.
    ExpectSucceeded(root.Child("matches/m1/list").RemoveValueAsync());
    EXPECT_EQ(Read("matches"), Json(nullptr)) << "a node whose last child goes away disappears";

    Write("a/b/c", "5");
    Write("a/b/c/d", "6");
    EXPECT_EQ(Read("a"), Json::parse(R"({"b":{"c":{"d":6}}})")) << "a write below a scalar replaces it";
}

TEST_F(DatabaseTest, SnapshotsListChildrenByKeyWithIntegersFirst)
{
    // Written out of order on purpose. Integer keys are compared as numbers, so 2 comes before 10,
    // where text order would put 10 first.
    Write("items", R"({"b":1,"10":2,"a":3,"2":4})");
    auto task = root.Child("items").GetValueAsync();
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(Keys(task.Result()), (std::vector<std::string> { "2", "10", "a", "b" }));
    EXPECT_EQ(task.Result().Key(), "items");
}

TEST_F(DatabaseTest, MultiPathUpdateIsAllOrNothing)
{
    Write("matches/m1/statusCode", "0");
    // The values are given as int and as std::int64_t; both are stored as the same kind of number.
    ExpectSucceeded(root.UpdateChildrenAsync({ { "matches/m1/statusCode", 1 }, { "matches/m1/livesA", 5 }, { "matches/m1/livesB", std::int64_t { 5 } } }));
    EXPECT_EQ(Read("matches/m1"), Json::parse(R"({"livesA":5,"livesB":5,"statusCode":1})"));

    struct Case {
        const char* name;
        DatabaseUpdate update;
        const char* code;
    };
    // Each case puts the offence beside a write that would be accepted alone, so a partial update
    // would show: in the first case statusCode would read 2 instead of 1. The oversize text is 10
    // * 1024 * 1024 + 1 = 10,485,761 bytes, one more than 10 MiB.
    const Case cases[] = {
        { .name = "one bad key", .update = { { "matches/m1/statusCode", 2 }, { "matches/m1/bad.key", 1 } }, .code = DatabaseError::InvalidPath },
        { .name = "overlapping paths", .update = { { "matches/m1", 2 }, { "matches/m1/livesA", 1 } }, .code = DatabaseError::InvalidData },
        { .name = "the same path twice", .update = { { "matches/m1/livesA", 2 }, { "matches/m1/livesA", 3 } }, .code = DatabaseError::InvalidData },
        { .name = "an empty path", .update = { { "matches/m1/livesA", 2 }, { "/", 3 } }, .code = DatabaseError::InvalidPath },
        { .name = "oversize text", .update = { { "matches/m1/livesA", 2 }, { "matches/m1/name", std::string(10 * 1024 * 1024 + 1, 'x') } }, .code = DatabaseError::ValueTooLarge },
        { .name = "text that is not UTF-8", .update = { { "matches/m1/livesA", 2 }, { "matches/m1/name", "Bad\xffName" } }, .code = DatabaseError::InvalidData },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFaulted(root.UpdateChildrenAsync(c.update), c.code);
        EXPECT_EQ(Read("matches/m1"), Json::parse(R"({"livesA":5,"livesB":5,"statusCode":1})")) << "nothing was written";
    }
}

TEST_F(DatabaseTest, BadWritesFaultAndWriteNothing)
{
    Write("zones/z1", R"({"name":"Hill"})");
    struct Case {
        const char* name;
        std::string path;
        std::string json;
        const char* code;
    };
    // The last case is valid JSON, but its 31 nested arrays become 31 levels of index keys. With
    // the two levels of zones/z1 that makes 33, more than the 31 a path may have, hence
    // InvalidPath and not InvalidJson.
    const Case cases[] = {
        { .name = "malformed JSON", .path = "zones/z1", .json = R"({"name":)", .code = DatabaseError::InvalidJson },
        { .name = "bad key inside the value", .path = "zones/z1", .json = R"({"a/b":1})", .code = DatabaseError::InvalidPath },
        { .name = "bad key in the path", .path = "zones/z#1", .json = "1", .code = DatabaseError::InvalidPath },
        { .name = "oversize string", .path = "zones/z1", .json = "\"" + std::string(10 * 1024 * 1024 + 1, 'x') + "\"", .code = DatabaseError::ValueTooLarge },
        { .name = "text that is not UTF-8", .path = "zones/z1", .json = "{\"name\":\"Bad\xffName\"}", .code = DatabaseError::InvalidJson },
        // Refused while reading, before the deep value could be copied when its parent grows.
        { .name = "deep value with a sibling", .path = "zones/z1", .json = "{\"a\":[" + std::string(20000, '[') + std::string(20000, ']') + "],\"b\":1}", .code = DatabaseError::InvalidJson },
        { .name = "value deeper than the tree", .path = "zones/z1", .json = std::string(31, '[') + "1" + std::string(31, ']'), .code = DatabaseError::InvalidPath },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectFaulted(root.Child(c.path).SetRawJsonValueAsync(c.json), c.code);
        // Reads all of zones and not just z1, so a stray node beside it would be noticed too.
        EXPECT_EQ(Read("zones"), Json::parse(R"({"z1":{"name":"Hill"}})"));
    }
    // The same broken text inside raw JSON was refused as InvalidJson; given directly as a value
    // it is InvalidData.
    ExpectFaulted(root.Child("zones/z1/name").SetValueAsync("Bad\xffName"), DatabaseError::InvalidData);
    EXPECT_EQ(Read("zones"), Json::parse(R"({"z1":{"name":"Hill"}})"));
}

TEST_F(DatabaseTest, RefusedJsonSaysWhereAndWhy)
{
    auto task = root.Child("zones/z1").SetRawJsonValueAsync(R"({"name":"Hill",})");
    ASSERT_TRUE(Finish(task));
    ASSERT_TRUE(task.IsFaulted());
    // The position counts from 0: the closing brace is the 16th character of the text, so it is
    // byte 15.
    EXPECT_EQ(task.Error().message,
        "Invalid data; couldn't parse JSON object, array, or value. at byte 15: syntax error while parsing object key - unexpected '}'; expected string literal.");
}

TEST_F(DatabaseTest, AWriteWithManyKeysIsStoredWhole)
{
    std::string text = "{";
    // The conditional puts a comma before every key but the first, so the text runs from "k0":0 to
    // "k59999":59999.
    for (int i = 0; i < 60000; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    Write("wide", text + "}");
    Json stored = Read("wide");
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.size(), 60000u);
    EXPECT_EQ(stored.get_ref<const Json::object_t&>().find("k59999")->second, 59999);
}

TEST_F(DatabaseTest, FloatsAreStoredAsTheirShortestText)
{
    // As a float, 14.55f is really about 14.55000019, and widening it to double would bring those
    // digits into the store. The raw text is compared because it shows exactly what was written.
    ExpectSucceeded(root.UpdateChildrenAsync({ { "pos/longitude", 14.55f }, { "pos/latitude", 47.3769 } }));
    auto task = root.Child("pos").GetValueAsync();
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task.Result().GetRawJsonValue(), R"({"latitude":47.3769,"longitude":14.55})");
}

TEST_F(DatabaseTest, ValueListenerStartsWithTheCurrentContentThenFollowsChanges)
{
    Write("matches/m1", R"({"name":"North","statusCode":0})");
    std::vector<Json> seen;
    auto handler = MakeValueChangedHandler([&](const ValueChangedEvent& event) {
        ASSERT_FALSE(event.HasError());
        seen.push_back(event.snapshot.Exists() ? *event.snapshot.Value() : Json(nullptr));
    });
    auto match = root.Child("matches/m1");
    // The returned registration is dropped here and the listener still hears the next change, so
    // letting a registration go does not remove its listener. That takes an explicit removal, as
    // below.
    match.AddValueListener(handler);
    ASSERT_TRUE(DrainUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], Json::parse(R"({"name":"North","statusCode":0})"));

    ExpectSucceeded(root.UpdateChildrenAsync({ { "matches/m1/statusCode", 1 } }));
    ASSERT_TRUE(DrainUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1]["statusCode"], 1);

    Write("matches/m2/name", R"("elsewhere")");
    Write("matches/m1/statusCode", "1");
    // There is no condition to wait for when nothing should happen, so the queue is drained for 50
    // ms to let a wrong event arrive.
    DrainFor(50ms);
    EXPECT_EQ(seen.size(), 2u) << "a write elsewhere or of the same value changes nothing here";

    // Removing by the same location (a new reference to it) and the same handler.
    root.Child("matches").Child("m1").RemoveValueListener(handler);
    Write("matches/m1/statusCode", "2");
    DrainFor(50ms);
    EXPECT_EQ(seen.size(), 2u) << "a removed listener hears nothing";
}

TEST_F(DatabaseTest, ValueListenerOnAnEmptyLocationGetsASnapshotThatDoesNotExist)
{
    int calls = 0;
    bool existed = true;
    auto registration = root.Child("nothing/here").AddValueListener(MakeValueChangedHandler([&](const ValueChangedEvent& event) {
        ++calls;
        existed = event.snapshot.Exists();
    }));
    // An empty location still gives a first event, so a caller can tell "nothing there" from "not
    // loaded yet".
    ASSERT_TRUE(DrainUntil([&] { return calls == 1; }));
    EXPECT_FALSE(existed);
    registration.Remove();
    EXPECT_FALSE(registration.IsActive());
}

TEST_F(DatabaseTest, ChildAddedOnLimitToLastGivesTheLastTenThenEachNewOne)
{
    auto keys = FillChannel("messages/m1_A", 25);
    std::vector<std::string> added;
    std::vector<std::string> previous;
    auto handler = MakeChildAddedHandler([&](const ChildAddedEvent& event) {
        ASSERT_FALSE(event.HasError());
        added.push_back(event.snapshot.Key());
        previous.push_back(event.previousChildKey);
    });
    auto query = root.Child("messages/m1_A").OrderByKey().LimitToLast(10);
    query.AddChildAddedListener(handler);
    ASSERT_TRUE(DrainUntil([&] { return added.size() == 10; }));
    // Of the 25 messages, the last ten are keys[15] to keys[24].
    EXPECT_EQ(added, std::vector<std::string>(keys.begin() + 15, keys.end()));
    // The previous key is the neighbour within the window: the first event names none although
    // keys[14] is stored, and the second names keys[15].
    EXPECT_EQ(previous.front(), "");
    EXPECT_EQ(previous[1], keys[15]);

    // The new message pushes keys[15] out of the ten, but a child-added listener hears only the
    // arrival, so the count goes from 10 to 11.
    auto fresh = root.Child("messages/m1_A").Push();
    ExpectSucceeded(fresh.SetRawJsonValueAsync(R"({"message":"new"})"));
    ASSERT_TRUE(DrainUntil([&] { return added.size() == 11; }));
    EXPECT_EQ(added.back(), fresh.Key());

    // A newly built query with the same path, order and limit stands for the same listener, so the
    // query object used for adding need not be kept.
    root.Child("messages/m1_A").OrderByKey().LimitToLast(10).RemoveChildAddedListener(handler);
    ExpectSucceeded(root.Child("messages/m1_A").Push().SetRawJsonValueAsync(R"({"message":"unheard"})"));
    DrainFor(50ms);
    EXPECT_EQ(added.size(), 11u);
}

TEST_F(DatabaseTest, OlderPageEndsAtTheOldestKeyInclusive)
{
    auto keys = FillChannel("messages/m1_B", 25);
    struct Case {
        int oldest;
        int limit;
        int first;
        int count;
    };
    // endAt(keys[oldest]).limitToLast(limit + 1) holds the `limit` before it plus itself.
    const Case cases[] = {
        { .oldest = 20, .limit = 10, .first = 10, .count = 11 },
        { .oldest = 0, .limit = 10, .first = 0, .count = 1 },
        { .oldest = 3, .limit = 10, .first = 0, .count = 4 },
    };
    for (const auto& c : cases) {
        // For oldest 20 and limit 10 this asks for the last 11 keys up to keys[20], which are
        // keys[10] to keys[20]. For oldest 3 only keys[0] to keys[3] exist, so four come back.
        auto task = root.Child("messages/m1_B").OrderByKey().EndAt(keys[c.oldest]).LimitToLast(c.limit + 1).GetValueAsync();
        ASSERT_TRUE(Finish(task));
        ASSERT_TRUE(task.IsCompletedSuccessfully()) << task.Error().message;
        EXPECT_EQ(Keys(task.Result()), std::vector<std::string>(keys.begin() + c.first, keys.begin() + c.first + c.count)) << "oldest " << c.oldest;
    }
}

TEST_F(DatabaseTest, OrderByChildEqualTo)
{
    // The data holds both near misses: d has no statusCode at all, and e has the text "1" in place
    // of the number.
    Write("matches", R"({"a":{"statusCode":1,"name":"A"},"b":{"statusCode":0},"c":{"statusCode":1},"d":{"name":"none"},"e":{"statusCode":"1"}})");
    auto task = root.Child("matches").OrderByChild("statusCode").EqualTo(1).GetValueAsync();
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(Keys(task.Result()), (std::vector<std::string> { "a", "c" })) << "the number 1 only, not the text \"1\"";
    // The filter picks whole children, so a still carries its name and not only the field
    // compared.
    EXPECT_EQ(task.Result().Child("a/name").Value()->get<std::string>(), "A");

    // A query that matches nothing still gives a result, namely a snapshot that does not exist and
    // has no children.
    auto none = root.Child("matches").OrderByChild("statusCode").EqualTo(7).GetValueAsync();
    ASSERT_TRUE(Finish(none));
    EXPECT_FALSE(none.Result().Exists());
    EXPECT_EQ(none.Result().ChildrenCount(), 0);
}

TEST_F(DatabaseTest, QueryValueListenerFollowsTheWindow)
{
    Write("matches", R"({"a":{"statusCode":0},"b":{"statusCode":0}})");
    std::vector<std::vector<std::string>> windows;
    auto handler = MakeValueChangedHandler([&](const ValueChangedEvent& event) { windows.push_back(Keys(event.snapshot)); });
    // Both codes are 0, so the first window is empty but is still announced. The update then
    // brings b into the window, without any change to which children are stored.
    root.Child("matches").OrderByChild("statusCode").EqualTo(1).AddValueListener(handler);
    ASSERT_TRUE(DrainUntil([&] { return windows.size() == 1; }));
    EXPECT_TRUE(windows[0].empty());
    ExpectSucceeded(root.UpdateChildrenAsync({ { "matches/b/statusCode", 1 } }));
    ASSERT_TRUE(DrainUntil([&] { return windows.size() == 2; }));
    EXPECT_EQ(windows[1], std::vector<std::string> { "b" });
}

TEST_F(DatabaseTest, ListenerErrorsReachTheListener)
{
    std::optional<DatabaseError> valueError, childError;
    // A limit without an order is refused. Adding a listener returns no task that could fault, so
    // the refusal has to arrive as an event with its error set.
    root.Child("matches").LimitToLast(3).AddValueListener(MakeValueChangedHandler([&](const ValueChangedEvent& event) { valueError = event.error; }));
    root.Child("bad.path").AddChildAddedListener(MakeChildAddedHandler([&](const ChildAddedEvent& event) { childError = event.error; }));
    ASSERT_TRUE(DrainUntil([&] { return valueError && childError; }));
    EXPECT_EQ(valueError->code, DatabaseError::InvalidQuery);
    EXPECT_EQ(valueError->message, "orderBy must be defined when other query parameters are defined");
    EXPECT_EQ(childError->code, DatabaseError::InvalidPath);

    // The same kind of mistake in a read has a task to carry it, so it faults there.
    auto read = root.Child("matches").OrderByKey().OrderByChild("x").GetValueAsync();
    ExpectFaulted(read, DatabaseError::InvalidQuery);
}

TEST_F(DatabaseTest, QueriesBuiltWithSecondOrdersOrBadLimitsFaultWithTheFirstReason)
{
    auto matches = root.Child("matches");
    struct Case {
        Query query;
        const char* reason;
    };
    // The queries are built here without any failure. A refused step is remembered in the query
    // and comes out only when GetValueAsync runs in the loop below.
    const Case cases[] = {
        { .query = matches.OrderByKey().OrderByValue(), .reason = "A query can have only one order." },
        { .query = matches.OrderByValue().OrderByChild("name"), .reason = "A query can have only one order." },
        { .query = matches.OrderByChild("name").OrderByKey(), .reason = "A query can have only one order." },
        { .query = matches.OrderByKey().LimitToFirst(2).LimitToLast(2), .reason = "A query can have only one limit." },
        { .query = matches.OrderByKey().LimitToLast(2).LimitToLast(3), .reason = "A query can have only one limit." },
        { .query = matches.OrderByKey().LimitToFirst(0), .reason = "A query limit must be 1 or more." },
        { .query = matches.OrderByKey().LimitToLast(-1), .reason = "A query limit must be 1 or more." },
        // The first refusal is the one reported.
        { .query = matches.OrderByKey().OrderByKey().LimitToFirst(0), .reason = "A query can have only one order." },
    };
    for (const auto& c : cases) {
        auto read = c.query.GetValueAsync();
        ExpectFaulted(read, DatabaseError::InvalidQuery);
        // ExpectFaulted records a failure but returns to the loop, so the state is checked again
        // before the error is read.
        if (read.IsFaulted()) {
            EXPECT_EQ(read.Error().message, c.reason);
        }
    }
    // One order with a limit of 1, the smallest allowed, must pass, even though nothing is stored
    // under matches.
    ExpectSucceeded(matches.OrderByKey().LimitToFirst(1).GetValueAsync());
    ExpectSucceeded(matches.OrderByChild("name").LimitToLast(1).GetValueAsync());
}

TEST_F(DatabaseTest, AListenerThatThrowsDoesNotStopTheOthers)
{
    // Created before the listeners, so that the first throw is already captured.
    LogCapture capture;
    int quiet = 0;
    root.Child("x").AddValueListener(MakeValueChangedHandler([](const ValueChangedEvent&) { throw std::runtime_error("boom"); }));
    // Added after the throwing listener at the same path. It must count 1 for the first event,
    // when x is still empty, and 2 after the write.
    root.Child("x").AddValueListener(MakeValueChangedHandler([&](const ValueChangedEvent&) { ++quiet; }));
    ASSERT_TRUE(DrainUntil([&] { return quiet == 1; }));
    Write("x", "1");
    ASSERT_TRUE(DrainUntil([&] { return quiet == 2; }));
    EXPECT_TRUE(capture.Contains(LogLevel::Exception, "A value listener at \"x\" threw: boom"));
}

TEST_F(DatabaseTest, ListenersHearWritesInCommitOrderAtMostOncePerFrame)
{
    std::vector<std::int64_t> values;
    int drains = 0;
    root.Child("counter").AddValueListener(MakeValueChangedHandler([&](const ValueChangedEvent& event) {
        // The first event may report the still empty location, which has no number to read.
        if (event.snapshot.Exists())
            values.push_back(event.snapshot.Value()->get<std::int64_t>());
    }));
    ASSERT_TRUE(DrainUntil([&] { return MainThreadQueue::Main().Empty(); }));
    std::vector<Task<>> writes;
    // The writes are started without waiting or draining in between, so several may be committed
    // before the next drain.
    for (std::int64_t i = 1; i <= 200; ++i)
        writes.push_back(root.Child("counter").SetValueAsync(i));
    // DrainUntil calls the condition once after each drain, so drains counts the frames. With
    // three drains at most three values may be heard, for example 70, 150 and 200.
    ASSERT_TRUE(DrainUntil([&] {
        ++drains;
        return !values.empty() && values.back() == 200;
    }));
    // Strictly rising values prove both points: an event out of order or a value heard twice would
    // break the comparison.
    for (std::size_t i = 1; i < values.size(); ++i)
        ASSERT_LT(values[i - 1], values[i]) << "in commit order, none twice";
    EXPECT_LE(values.size(), static_cast<std::size_t>(drains)) << "writes of one frame are heard as their latest value";
}

TEST_F(DatabaseTest, PushMakesAChildWithoutWriting)
{
    auto pushed = root.Child("matches").Push();
    // The key and the parent are known without waiting for any task, and the read below finds
    // nothing stored. A child enters the store only once a value is set on it.
    EXPECT_EQ(pushed.Key().size(), 20u);
    EXPECT_EQ(pushed.Parent().Path(), "matches");
    EXPECT_EQ(Read("matches"), Json(nullptr));
}
