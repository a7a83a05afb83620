/*
 * Checks the two kinds of subscriber an Event holds: persistent calls, which name a method on a
 * component, and runtime listeners, which are functions added in code and removed by id. The tests
 * cover their order, what copying, assigning and moving carry over, and changes made while Invoke
 * is running. CallLog records method names, and some listeners write to the same list, so one
 * comparison shows the order of both kinds.
 */
#include "platform/ui/Event.h"
#include "platform/scene/ViewObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Platform {
namespace {

// A component whose methods layouts can bind by name.
class CallLog : public Component {
    PLATFORM_COMPONENT(CallLog)

public:
    std::vector<std::string> calls;
    // Accepts any name and gets no event arguments, so a persistent call leaves just its name in
    // the list.
    bool InvokeMethod(std::string_view method) override
    {
        calls.emplace_back(method);
        return true;
    }
};

TEST(Event, PersistentCallsRunBeforeRuntimeListenersInOrder)
{
    ViewObject object;
    auto* log = object.AddComponent<CallLog>();
    Event<int> event;
    event.persistentCalls.push_back({ log, "OnEnterEnd" });
    event.AddListener([&](int value) { log->calls.push_back("first " + std::to_string(value)); });
    event.AddListener([&](int value) { log->calls.push_back("second " + std::to_string(value)); });

    event.Invoke(7);

    EXPECT_EQ(log->calls, (std::vector<std::string> { "OnEnterEnd", "first 7", "second 7" }));
}

TEST(Event, CopyKeepsPersistentCallsAndDropsRuntimeListeners)
{
    ViewObject object;
    auto* log = object.AddComponent<CallLog>();
    Event<> original;
    original.persistentCalls.push_back({ log, "Close" });
    int runtimeCalls = 0;
    original.AddListener([&] { ++runtimeCalls; });

    Event<> copy(original);
    copy.Invoke();

    EXPECT_EQ(runtimeCalls, 0);
    EXPECT_EQ(copy.ListenerCount(), 0u);
    EXPECT_EQ(log->calls, (std::vector<std::string> { "Close" }));

    Event<> assigned;
    assigned.AddListener([&] { ++runtimeCalls; });
    assigned = original;
    assigned.Invoke();
    EXPECT_EQ(runtimeCalls, 1) << "assignment keeps the target's own listeners";
}

TEST(Event, MoveKeepsListenersSoContainersCanGrow)
{
    int calls = 0;
    std::vector<Event<>> events(1);
    ListenerId id = events[0].AddListener([&] { ++calls; });
    // Growing a vector copies its elements if they can be copied and their move may throw. A copy
    // would drop the listener, so this also depends on the move being declared noexcept.
    for (int i = 0; i < 64; ++i)
        events.emplace_back(); // reallocates, moving the first event
    events[0].Invoke();
    EXPECT_EQ(calls, 1);
    // The id was handed out before the moves and must still name the same listener.
    events[0].RemoveListener(id);
    events[0].Invoke();
    EXPECT_EQ(calls, 1);
}

TEST(Event, ListenersChangedWhileInvokingTakeEffectSafely)
{
    Event<> event;
    std::vector<std::string> calls;
    ListenerId self = 0;
    ListenerId later = 0;
    // Captured by reference because the id is known only once AddListener has returned; the
    // listener reads it later, during Invoke.
    self = event.AddListener([&] {
        calls.push_back("self");
        event.RemoveListener(self); // removing itself mid-call
        event.RemoveListener(later); // and one not yet called
        event.AddListener([&] { calls.push_back("added"); });
    });
    later = event.AddListener([&] { calls.push_back("later"); });

    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string> { "self" }));
    // Two listeners, less the two removed, plus the one added. The new one waits for the next
    // Invoke.
    EXPECT_EQ(event.ListenerCount(), 1u);

    calls.clear();
    event.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string> { "added" }));
}

TEST(Event, RemovingUnknownOrRemovedListenersDoesNothing)
{
    Event<> event;
    int calls = 0;
    ListenerId id = event.AddListener([&] { ++calls; });
    // Neither this id nor 0 belongs to a listener here, and the real one must survive both
    // removals.
    event.RemoveListener(id + 100);
    event.RemoveListener(0);
    event.Invoke();
    event.RemoveListener(id);
    event.RemoveListener(id);
    event.Invoke();
    EXPECT_EQ(calls, 1);

    event.AddListener([&] { ++calls; });
    event.AddListener([&] { ++calls; });
    event.RemoveAllListeners();
    event.Invoke();
    EXPECT_EQ(calls, 1);
}

TEST(Event, PersistentCallToDestroyedTargetIsSkipped)
{
    Event<> event;
    {
        ViewObject object;
        // The object dies at the end of this block while the event keeps the call, so Invoke has
        // to notice that the target is gone and carry on to the listener.
        event.persistentCalls.push_back({ object.AddComponent<CallLog>(), "Gone" });
    }
    int calls = 0;
    event.AddListener([&] { ++calls; });
    event.Invoke();
    EXPECT_EQ(calls, 1);
}

}
}
