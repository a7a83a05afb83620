/*
 * Tests how DatabaseCore turns a transport's window announcements into listener events, with no
 * store behind it. A recording transport hands out subscription numbers and keeps the last sink;
 * the event tests then play the transport's part by patching a LiveWindow and calling that sink.
 * Handlers run when the main-thread queue is drained, so one drain stands for one frame. The
 * parameterised tests check, for value and child-added listeners alike, that a subscription is
 * ended exactly once.
 */
#include "platform/backend/DatabaseCore.h"

#include "platform/core/MainThreadQueue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace Platform;

namespace {
// A transport that only keeps count of subscriptions; onSubscribe runs inside
// Subscribe, before it returns.
class SubscriptionRecorder : public DatabaseTransport {
public:
    Task<DataSnapshot> Get(std::string, QueryParams) override { return Task<DataSnapshot>::FromError({ "unused", "not read" }); }
    Task<> Set(std::string, std::string) override { return Task<>::FromError({ "unused", "not written" }); }
    Task<> Update(std::string, DatabaseUpdate) override { return Task<>::FromError({ "unused", "not written" }); }

    // Keeps only the newest sink, so a test must copy lastSink before it adds the next listener.
    // The hook runs while the caller has not yet been told the subscription's number.
    std::uint64_t Subscribe(std::string, QueryParams, WindowSink sink) override
    {
        lastSink = std::move(sink);
        auto id = ++lastSubscription;
        if (onSubscribe)
            onSubscribe();
        // A local copy, so the number is still this call's own even if the hook subscribed again.
        return id;
    }
    void Unsubscribe(std::uint64_t subscription) override { unsubscribed.push_back(subscription); }

    std::function<void()> onSubscribe;
    WindowSink lastSink;
    std::uint64_t lastSubscription { 0 };
    std::vector<std::uint64_t> unsubscribed;
};

enum class ListenerKind { Value,
    ChildAdded };

// Keeps the handlers alive for the test's length, as a caller would.
struct Handlers {
    // These handlers do nothing, because the tests that use them look at subscriptions and not at
    // events.
    ValueChangedHandler value = MakeValueChangedHandler([](const ValueChangedEvent&) {});
    ChildAddedHandler childAdded = MakeChildAddedHandler([](const ChildAddedEvent&) {});

    // Gives the address of the handler that Add registers for the same kind; RemoveListener takes
    // it, with path and query, to find the listener.
    const void* For(ListenerKind kind) const
    {
        // The two handler types differ, so both pointers are cast to const void* to give the
        // conditional one common type.
        return kind == ListenerKind::Value ? static_cast<const void*>(value.get()) : static_cast<const void*>(childAdded.get());
    }
    ListenerRegistration Add(DatabaseCore& core, ListenerKind kind, const std::string& path, const QueryParams& params) const
    {
        return kind == ListenerKind::Value ? core.AddValueListener(path, params, value) : core.AddChildAddedListener(path, params, childAdded);
    }
};

class DatabaseCoreTest : public ::testing::TestWithParam<ListenerKind> {
protected:
    // Runs what is still queued while the fixture's members are alive, so that nothing is left
    // over for the next test.
    void TearDown() override { MainThreadQueue::Main().Drain(); }

    // Must stay declared before core, whose initializer uses it.
    std::shared_ptr<SubscriptionRecorder> transport = std::make_shared<SubscriptionRecorder>();
    std::shared_ptr<DatabaseCore> core = std::make_shared<DatabaseCore>(transport);
    Handlers handlers;
};

TEST_P(DatabaseCoreTest, RemovingAListenerEndsItsSubscriptionOnce)
{
    QueryParams params;
    params.limitToLast = 10;
    auto registration = handlers.Add(*core, GetParam(), "messages/m1", params);
    ASSERT_EQ(transport->lastSubscription, 1u);
    EXPECT_TRUE(registration.IsActive());
    EXPECT_EQ(core->ListenerCount(), 1);

    // Same path and handler, but default parameters instead of limitToLast 10, so no listener
    // matches and subscription 1 must stay.
    core->RemoveListener("messages/m1", QueryParams {}, handlers.For(GetParam()));
    EXPECT_TRUE(transport->unsubscribed.empty()) << "another query at the same path is another listener";

    core->RemoveListener("messages/m1", params, handlers.For(GetParam()));
    // The listener is already gone, so this second removal must change nothing: the list stays at
    // a single 1.
    registration.Remove();
    EXPECT_EQ(transport->unsubscribed, std::vector<std::uint64_t> { 1 });
    EXPECT_FALSE(registration.IsActive());
    EXPECT_EQ(core->ListenerCount(), 0);
}

TEST_P(DatabaseCoreTest, AListenerRemovedWhileItSubscribesStillEndsItsSubscription)
{
    // The removal runs inside Subscribe, before the core has the number 1 to unsubscribe with. The
    // core therefore has to notice the removal once Subscribe returns, and end the subscription
    // then.
    transport->onSubscribe = [&] { core->RemoveListener("zones", QueryParams {}, handlers.For(GetParam())); };
    auto registration = handlers.Add(*core, GetParam(), "zones", QueryParams {});

    EXPECT_EQ(transport->unsubscribed, std::vector<std::uint64_t> { 1 }) << "the transport would go on sending windows nobody hears";
    EXPECT_FALSE(registration.IsActive());
    EXPECT_EQ(core->ListenerCount(), 0);
}

// A subscription's window as a transport keeps it: patched, then announced.
struct PatchedWindow {
    std::shared_ptr<LiveWindow> window;
    DatabaseTransport::WindowSink sink;

    explicit PatchedWindow(DatabaseTransport::WindowSink to, QueryParams params = {})
        : window(std::make_shared<LiveWindow>(std::move(params)))
        , sink(std::move(to))
    {
    }
    // The change is a local object, so the sink may use the pointer only during the call.
    void Announce(std::vector<std::string> paths, bool everything = false)
    {
        WindowChange change { window, std::move(paths), everything };
        sink(&change, nullptr);
    }
    void Set(const std::string& path, Json value)
    {
        // The window is patched before the announcement, so that whoever hears it finds the new
        // content there.
        window->Replace(path, std::move(value));
        Announce({ path });
    }
};

TEST(DatabaseCoreEventsTest, ValueEventsOfOneFrameMergeIntoTheLatestWhileChildAddedEventsAllArrive)
{
    auto transport = std::make_shared<SubscriptionRecorder>();
    auto core = std::make_shared<DatabaseCore>(transport);
    MainThreadQueue::Main().Drain();
    std::vector<std::string> values, added;
    std::vector<std::optional<std::vector<std::string>>> paths;
    auto valueHandler = MakeValueChangedHandler([&](const ValueChangedEvent& event) {
        values.push_back(event.snapshot.GetRawJsonValue());
        paths.push_back(event.changedPaths);
    });
    auto childHandler = MakeChildAddedHandler([&](const ChildAddedEvent& event) { added.push_back(event.snapshot.Key()); });
    core->AddValueListener("chat", {}, valueHandler);
    // The next subscription overwrites lastSink, so the value listener's sink is copied before the
    // child-added listener is added.
    PatchedWindow valueWindow(transport->lastSink);
    core->AddChildAddedListener("chat", {}, childHandler);
    PatchedWindow childWindow(transport->lastSink);

    valueWindow.Announce({}, true);
    MainThreadQueue::Main().Drain();
    ASSERT_EQ(values, std::vector<std::string> { "" }) << "the first window, empty, is heard";
    EXPECT_FALSE(paths.back().has_value()) << "the first event names no paths";

    // Each sink is called three times before the queue is drained. The value listener must then
    // have one event more, with a, b and c together, and the child-added listener three events.
    for (const char* key : { "a", "b", "c" }) {
        valueWindow.Set(key, 1);
        childWindow.Set(key, 1);
    }
    MainThreadQueue::Main().Drain();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.back(), R"({"a":1,"b":1,"c":1})") << "one value per frame, the latest";
    EXPECT_EQ(paths.back(), (std::vector<std::string> { "a", "b", "c" })) << "the frame's changed paths, in order";
    EXPECT_EQ(added, (std::vector<std::string> { "a", "b", "c" })) << "child-added events are never merged";

    // Path a is announced first, then a change of everything in the same frame. The two merge into
    // one event, and the change of everything discards the path already gathered.
    valueWindow.Set("a", 2);
    valueWindow.window->Replace({}, nullptr);
    valueWindow.Announce({}, true);
    MainThreadQueue::Main().Drain();
    ASSERT_EQ(values.size(), 3u) << "a change in a later frame is heard in that frame";
    EXPECT_EQ(values.back(), "");
    EXPECT_FALSE(paths.back().has_value()) << "after a change of everything no paths are named, also when some were before";
}

TEST(DatabaseCoreEventsTest, AQueryListenerHearsOnlyWhenItsWindowChanged)
{
    auto transport = std::make_shared<SubscriptionRecorder>();
    auto core = std::make_shared<DatabaseCore>(transport);
    MainThreadQueue::Main().Drain();
    QueryParams lastTwo;
    lastTwo.order = QueryOrder::ByKey;
    lastTwo.limitToLast = 2;
    std::vector<std::string> values;
    auto handler = MakeValueChangedHandler([&](const ValueChangedEvent& event) { values.push_back(event.snapshot.GetRawJsonValue()); });
    core->AddValueListener("chat", lastTwo, handler);
    PatchedWindow window(transport->lastSink, lastTwo);
    // Filled silently and announced once as a whole. By key with limitToLast 2, the listener sees
    // b and c, while a is held but lies outside the limit.
    for (const char* key : { "a", "b", "c" })
        window.window->Replace(key, 1);
    window.Announce({}, true);
    MainThreadQueue::Main().Drain();

    // The path a is announced, but the last two keys still read b:1 and c:1, so no event may
    // follow. The later change of c falls inside the limit and is heard.
    window.Set("a", 2);
    MainThreadQueue::Main().Drain();
    EXPECT_EQ(values, std::vector<std::string> { R"({"b":1,"c":1})" }) << "a change outside the window is not news";
    window.Set("c", 2);
    MainThreadQueue::Main().Drain();
    EXPECT_EQ(values.back(), R"({"b":1,"c":2})");
}

// The generator names the two runs Value and ChildAdded, where the default would be an index.
INSTANTIATE_TEST_SUITE_P(Kinds, DatabaseCoreTest, ::testing::Values(ListenerKind::Value, ListenerKind::ChildAdded),
    [](const ::testing::TestParamInfo<ListenerKind>& kind) { return kind.param == ListenerKind::Value ? std::string("Value") : std::string("ChildAdded"); });
}
