/*
 * Checks how DatabaseCore pairs listeners with transport subscriptions and how it delivers their
 * events. A recording transport hands out subscription ids, keeps the latest sink and notes what
 * is unsubscribed, so a test can push windows by hand. The parameterized tests run once for value
 * listeners and once for child-added listeners, with Handlers choosing the matching calls. Events
 * go from a sink through the main thread queue to the handler, so the event test drains that queue
 * before it looks at what was heard.
 */
#include "platform/backend/DatabaseCore.h"

#include "platform/core/MainThreadQueue.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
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

    std::uint64_t Subscribe(std::string, QueryParams, WindowSink sink) override
    {
        lastSink = std::move(sink);
        // Ids start at 1, so the first subscription of a test is the 1 that the expectations
        // compare with.
        auto id = ++lastSubscription;
        // The hook runs before the caller has the id, so a removal made inside it cannot yet name
        // the subscription to end.
        if (onSubscribe)
            onSubscribe();
        return id;
    }
    void Unsubscribe(std::uint64_t subscription) override { unsubscribed.push_back(subscription); }

    std::function<void()> onSubscribe;
    WindowSink lastSink;
    std::uint64_t lastSubscription { 0 };
    std::vector<std::uint64_t> unsubscribed;
};

enum class ListenerKind { Value, ChildAdded };

// Keeps the handlers alive for the test's length, as a caller would.
struct Handlers {
    ValueChangedHandler value = MakeValueChangedHandler([](const ValueChangedEvent&) { });
    ChildAddedHandler childAdded = MakeChildAddedHandler([](const ChildAddedEvent&) { });

    // RemoveListener finds a listener by the untyped address of its handler, so this has to pick
    // the same handler that Add registered for the kind.
    const void* For(ListenerKind kind) const
    {
        return kind == ListenerKind::Value ? static_cast<const void*>(value.get()) : static_cast<const void*>(childAdded.get());
    }
    ListenerRegistration Add(DatabaseCore& core, ListenerKind kind, const std::string& path, const QueryParams& params) const
    {
        return kind == ListenerKind::Value ? core.AddValueListener(path, params, value) : core.AddChildAddedListener(path, params, childAdded);
    }
};

class DatabaseCoreTest : public ::testing::TestWithParam<ListenerKind> {
protected:
    // The main queue outlives a single test. Draining here runs leftover work while the fixture's
    // members still exist.
    void TearDown() override { MainThreadQueue::Main().Drain(); }

    // Must stay above core, whose initializer uses it.
    std::shared_ptr<SubscriptionRecorder> transport = std::make_shared<SubscriptionRecorder>();
    std::shared_ptr<DatabaseCore> core = std::make_shared<DatabaseCore>(transport);
    Handlers handlers;
};

TEST_P(DatabaseCoreTest, RemovingAListenerEndsItsSubscriptionOnce)
{
    QueryParams params;
    // The limit makes this query differ from the default QueryParams of the first removal below,
    // although path and handler are the same.
    params.limitToLast = 10;
    auto registration = handlers.Add(*core, GetParam(), "messages/m1", params);
    ASSERT_EQ(transport->lastSubscription, 1u);
    EXPECT_TRUE(registration.IsActive());
    EXPECT_EQ(core->ListenerCount(), 1);

    core->RemoveListener("messages/m1", QueryParams {}, handlers.For(GetParam()));
    EXPECT_TRUE(transport->unsubscribed.empty()) << "another query at the same path is another listener";

    core->RemoveListener("messages/m1", params, handlers.For(GetParam()));
    // The core has already dropped the listener, so this second removal must not unsubscribe
    // again; the list stays at one entry.
    registration.Remove();
    EXPECT_EQ(transport->unsubscribed, std::vector<std::uint64_t> { 1 });
    EXPECT_FALSE(registration.IsActive());
    EXPECT_EQ(core->ListenerCount(), 0);
}

TEST_P(DatabaseCoreTest, AListenerRemovedWhileItSubscribesStillEndsItsSubscription)
{
    // The listener is removed while the add call is still waiting for Subscribe to return, so
    // subscription 1 can only be ended afterwards, once its id is known.
    transport->onSubscribe = [&] { core->RemoveListener("zones", QueryParams {}, handlers.For(GetParam())); };
    auto registration = handlers.Add(*core, GetParam(), "zones", QueryParams {});

    EXPECT_EQ(transport->unsubscribed, std::vector<std::uint64_t> { 1 }) << "the transport would go on sending windows nobody hears";
    EXPECT_FALSE(registration.IsActive());
    EXPECT_EQ(core->ListenerCount(), 0);
}

TEST(DatabaseCoreEventsTest, ValueEventsOfOneFrameMergeIntoTheLatestWhileChildAddedEventsAllArrive)
{
    auto transport = std::make_shared<SubscriptionRecorder>();
    auto core = std::make_shared<DatabaseCore>(transport);
    // Runs what earlier work left in the shared queue, so that it does not mix with the drain
    // below.
    MainThreadQueue::Main().Drain();
    std::vector<std::string> values, added;
    auto valueHandler = MakeValueChangedHandler([&](const ValueChangedEvent& event) { values.push_back(event.snapshot.GetRawJsonValue()); });
    auto childHandler = MakeChildAddedHandler([&](const ChildAddedEvent& event) { added.push_back(event.snapshot.Key()); });
    core->AddValueListener("chat", {}, valueHandler);
    // The next Subscribe overwrites lastSink, so each sink is copied right after its listener is
    // added.
    auto valueSink = transport->lastSink;
    core->AddChildAddedListener("chat", {}, childHandler);
    auto childSink = transport->lastSink;

    auto window = [](std::initializer_list<const char*> keys) {
        auto json = std::make_shared<Json>(Json::object());
        for (const char* key : keys)
            (*json)[key] = 1;
        return std::shared_ptr<const Json>(json);
    };
    // All three windows reach both sinks before a drain, so they count as one frame. Each window
    // adds one key to the one before, which gives three child-added events but a single value.
    for (auto keys : { window({ "a" }), window({ "a", "b" }), window({ "a", "b", "c" }) }) {
        valueSink(keys, nullptr);
        childSink(keys, nullptr);
    }
    MainThreadQueue::Main().Drain();
    EXPECT_EQ(values, std::vector<std::string> { R"({"a":1,"b":1,"c":1})" }) << "one value per frame, the latest";
    EXPECT_EQ(added, (std::vector<std::string> { "a", "b", "c" })) << "child-added events are never merged";

    // The content differs from the last value heard, and the drain has closed the earlier frame,
    // so this makes a second value.
    valueSink(window({ "a" }), nullptr);
    MainThreadQueue::Main().Drain();
    EXPECT_EQ(values.size(), 2u) << "a change in a later frame is heard in that frame";
}

// The generator ends the test names in Value and ChildAdded instead of an index.
INSTANTIATE_TEST_SUITE_P(Kinds, DatabaseCoreTest, ::testing::Values(ListenerKind::Value, ListenerKind::ChildAdded),
    [](const ::testing::TestParamInfo<ListenerKind>& kind) { return kind.param == ListenerKind::Value ? std::string("Value") : std::string("ChildAdded"); });
}
