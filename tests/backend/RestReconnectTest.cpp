/*
 * Checks that REST listeners survive a server restart without losing, repeating or reordering
 * events. A value listener on the whole channel and a child listener on its last ten messages
 * collect what they hear while messages are written before, during and after the outage. The
 * collected lists are then compared with the order of writing.
 */
#include "BackendTestSupport.h"

#include "platform/backend/embedded/EmbeddedStore.h"

using namespace BackendTesting;

namespace {

class RestReconnectTest : public BackendTest {
protected:
    // Fixes the transport to REST, so the test uses TEST_F and runs once instead of once per
    // transport.
    Transport UsedTransport() const override { return Transport::Rest; }
};

TEST_F(RestReconnectTest, ListenersHearEveryChangeInOrderAcrossAServerRestart)
{
    std::vector<std::string> values, added;
    // The first value may be the empty channel.
    auto onValue = Platform::MakeValueChangedHandler([&](const Platform::ValueChangedEvent& event) {
        if (!event.HasError())
            values.push_back(event.snapshot.GetRawJsonValue());
    });
    auto onAdded = Platform::MakeChildAddedHandler([&](const Platform::ChildAddedEvent& event) {
        if (!event.HasError())
            added.push_back(event.snapshot.Key());
    });
    auto chat = Root().Child("messages/m1_A");
    chat.AddValueListener(onValue);
    chat.OrderByKey().LimitToLast(10).AddChildAddedListener(onAdded);
    WriteJson("messages/m1_A/a", R"({"text":"one"})");
    WriteJson("messages/m1_A/b", R"({"text":"two"})");
    ASSERT_TRUE(RunUntil([&] { return added.size() == 2 && !values.empty() && values.back().find("two") != std::string::npos; }, "the first two messages"));

    // While the server is down, a message arrives in its store; the reconnected
    // streams' first put brings it.
    std::string problem;
    // The callback gets the store file while the server is down and writes to it directly, so no
    // stream can carry message c at that moment.
    ASSERT_TRUE(RunningServer()->Restart(
        [](const std::string& storeFile) {
            auto store = Platform::EmbeddedStore::Open(storeFile);
            // Waits for the write to finish, so that c is in the store before the server comes
            // back.
            EXPECT_TRUE(store->Set("messages/m1_A/c", R"({"text":"three"})").Wait(std::chrono::seconds(10)));
        },
        problem))
        << problem;
    ASSERT_TRUE(RunUntil([&] { return added.size() == 3; }, "the message written while the server was down"));
    WriteJson("messages/m1_A/d", R"({"text":"four"})");
    ASSERT_TRUE(RunUntil([&] { return added.size() == 4 && values.back().find("four") != std::string::npos; }, "a message after the restart"));

    // A reconnected stream begins with the current content again, so a and b reach the client a
    // second time and must not be reported as added.
    EXPECT_EQ(added, (std::vector<std::string> { "a", "b", "c", "d" })) << "in order, none twice";
    std::vector<std::string> texts;
    // Json objects are ordered by key and the keys run from a to d, so back() is the newest
    // message of each snapshot.
    for (const auto& value : values)
        if (!value.empty())
            texts.push_back(nlohmann::json::parse(value).back()["text"]);
    EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        // Ranks the texts by time of writing, since alphabetical order would put "four" first.
        // Repeats are accepted: one, two, two, three passes, while two, one fails.
        auto rank = [](const std::string& text) { return text == "one" ? 1 : text == "two" ? 2
                                                      : text == "three"                    ? 3
                                                                                           : 4; };
        return rank(a) < rank(b);
    })) << "values only move forward";
    EXPECT_EQ(values.back(), R"({"a":{"text":"one"},"b":{"text":"two"},"c":{"text":"three"},"d":{"text":"four"}})");
    chat.RemoveValueListener(onValue);
    // The query is built again with the same order and limit, because the listener was attached to
    // that query and not to the channel itself.
    chat.OrderByKey().LimitToLast(10).RemoveChildAddedListener(onAdded);
}

}
