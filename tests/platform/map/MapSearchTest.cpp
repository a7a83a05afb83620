/*
 * Checks that a place search answers through the main-thread queue, with and without a geocoder,
 * and not at all once the map is gone. Search() returns before its callback runs; the callback
 * waits for a Drain() of the queue, which DrainUntil() repeats while a loopback server or the
 * empty answer is on its way. MapServices and the queue are shared by the whole process, so the
 * fixture resets one and empties the other after each test.
 */
#include "platform/map/MapView.h"

#include "platform/core/MainThreadQueue.h"
#include "platform/map/MapServices.h"
#include "platform/net/LoopbackHttpServer.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace Platform;
using namespace std::chrono_literals;
using Platform::Testing::LoopbackHttpServer;
using Platform::Testing::LoopbackReply;
using Platform::Testing::LoopbackRequest;

namespace {

// Runs the main-thread queue until the answer came, for at most ten seconds.
bool DrainUntil(const std::optional<std::string>& answer)
{
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!answer && std::chrono::steady_clock::now() < deadline) {
        // Drain() runs on the calling thread, so callbacks run inside this loop. The short sleep
        // gives a reply time to arrive without spinning.
        MainThreadQueue::Main().Drain();
        std::this_thread::sleep_for(2ms);
    }
    return answer.has_value();
}

class MapSearchTest : public ::testing::Test {
protected:
    MapSearchTest() { map = scene.CreateObject("Map")->AddComponent<MapView>(); }
    ~MapSearchTest() override
    {
        MapServices::Reset();
        // Runs what is still queued while the scene exists, so that it does not spill into the
        // next test.
        MainThreadQueue::Main().Drain();
    }

    Scene scene;
    MapView* map { nullptr };
};

TEST_F(MapSearchTest, WithoutAnEndpointTheAnswerIsEmpty)
{
    MapServices::Reset();
    std::optional<std::string> answer;
    map->Search("Rizal Park", [&](const std::string& text) { answer = text; });
    EXPECT_FALSE(answer) << "answers come on the main thread, not inside the call";
    ASSERT_TRUE(DrainUntil(answer));
    EXPECT_EQ("", *answer);
    EXPECT_FALSE(MapView::ExtractCoordinates(*answer));
}

TEST_F(MapSearchTest, TheGeocodersAnswerArrivesOnTheMainThread)
{
    // Any request gets this one reply, so the test does not depend on the form of the query.
    LoopbackHttpServer server([](const LoopbackRequest&) {
        LoopbackReply reply;
        reply.headers = { { "Content-Type", "application/json" } };
        reply.body = R"([{"lat":"14.5826","lon":"120.9787","display_name":"Rizal Park, Manila"}])";
        return reply;
    });
    MapServices::Use({}, nullptr, Geocoder(server.BaseUrl()));
    std::optional<std::string> answer;
    auto mainThread = std::this_thread::get_id();
    std::thread::id answeredOn;
    map->Search("Rizal Park", [&](const std::string& text) {
        answeredOn = std::this_thread::get_id();
        answer = text;
    });
    ASSERT_TRUE(DrainUntil(answer));
    EXPECT_EQ(mainThread, answeredOn);
    auto position = MapView::ExtractCoordinates(*answer);
    ASSERT_TRUE(position);
    // x is the longitude and y the latitude, the reverse of their order in the reply.
    EXPECT_FLOAT_EQ(120.9787f, position->x);
    EXPECT_FLOAT_EQ(14.5826f, position->y);
}

TEST_F(MapSearchTest, AnAnswerForAMapThatIsGoneIsDropped)
{
    MapServices::Reset();
    bool called = false;
    map->Search("anything", [&](const std::string&) { called = true; });
    // The order matters: the search is under way before the object is destroyed, and
    // FlushDestroyed() completes the removal before Drain() could deliver the answer.
    ViewObject::Destroy(map->GetViewObject());
    scene.FlushDestroyed();
    MainThreadQueue::Main().Drain();
    EXPECT_FALSE(called);
}

}
