// The control centre under a live match of 3,000 members, 100 zones and 100
// waypoints, over the embedded store in memory, drawn headless at 1280×800 with
// its tiles cached:
//
//   ControlCenterLiveUpdate  main-thread time from the value listener's delivery to
//                            the markers being in the marker set (the record's
//                            overwrite, remove all, re-create, add), and what it
//                            allocates
//   ControlCenterRebuildMarkers  the screen's share of that: the markers alone
//   ControlCenterFrame       a frame with those markers drawn, and what an idle
//                            frame allocates
//   ControlCenterPositionWrites  the main thread's cost per second of wall time
//                            while players report positions at 100 or 1,000
//                            writes a second through the embedded store (the
//                            library merges a frame's value events into the
//                            latest); the store's own thread limits how many
//                            windows of a 600 KB match it delivers
//   ControlCenterPositionWindows  the same main-thread cost with the match's new
//                            windows handed straight to the client library at
//                            that rate, as a transport that keeps up would
#include "app/AppComponents.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/Database.h"
#include "platform/backend/DatabaseCore.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/core/Time.h"
#include "platform/map/MapView.h"
#include "platform/map/WebMercator.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "screens/live/ControlCenterController.h"
#include "shell/LayerTemplates.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "support/AllocationCounter.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace Platform;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t step = 8'333'333;
constexpr Vec2 field { 121.03f, 14.55f };
constexpr int memberCount = 3000;
constexpr const char* matchId = "-Nbench";

std::string KeyOf(const char* prefix, int index)
{
    char key[32];
    std::snprintf(key, sizeof key, "-N%s%014d", prefix, index);
    return key;
}

// Everything spread over the view at zoom 17 (about 0.011° by 0.0055° at 1280×800).
std::string MatchText()
{
    Json match = Json::object();
    match["name"] = "Benchmark match";
    match["statusCode"] = 1;
    match["mapCenterLat"] = field.y;
    match["mapCenterLong"] = field.x;
    auto spread = [](int i, int count, double width) { return (static_cast<double>(i % count) / count - 0.5) * width; };
    Json& members = match["members"] = Json::object();
    for (int i = 0; i < memberCount; ++i)
        members[KeyOf("usr", i)] = Json { { "role", i % 4 }, { "team", i % 3 }, { "lastUpdate", 1700000000 + i },
            { "longitude", field.x + spread(i, 60, 0.010) }, { "latitude", field.y + spread(i / 60, 50, 0.005) }, { "deaths", i % 7 },
            { "status", i % 3 - 1 }, { "healCount", 0 }, { "healStartTime", 0 } };
    Json& zones = match["zones"] = Json::object();
    for (int i = 0; i < 100; ++i)
        zones[KeyOf("zon", i)] = Json { { "name", "Zone " + std::to_string(i) }, { "longitude", field.x + spread(i, 10, 0.009) },
            { "latitude", field.y + spread(i / 10, 10, 0.0045) }, { "type", i % 5 }, { "captureTime", 30 }, { "lastUpdate", 1700000000 },
            { "startTime", 1699999990 }, { "team", (i % 7) - 2 } };
    Json& waypoints = match["waypoints"] = Json::object();
    for (int i = 0; i < 100; ++i)
        waypoints[KeyOf("way", i)] = Json { { "name", "Waypoint " + std::to_string(i) }, { "type", i % 6 }, { "userId", "admin" },
            { "latitude", field.y + spread(i / 10, 10, 0.004) }, { "longitude", field.x + spread(i + 5, 10, 0.0085) } };
    return match.dump();
}

std::string TilePng()
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA32);
    for (int band = 0; band < 16; ++band) {
        SDL_Rect rect { 0, band * 16, 256, 16 };
        SDL_FillRect(surface, &rect, SDL_MapRGBA(surface->format, 200 + band, 220 - band, 190, 255));
    }
    std::vector<char> buffer(1 << 20);
    SDL_RWops* stream = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    IMG_SavePNG_RW(surface, stream, 0);
    auto size = static_cast<std::size_t>(SDL_RWtell(stream));
    SDL_RWclose(stream);
    SDL_FreeSurface(surface);
    return std::string(buffer.data(), size);
}

// The screen as the match list leaves it: the live service started for the match,
// the control centre showing it, centred, with the visible tiles decoded.
struct LiveScreen {
    LogCapture quiet;
    Scene scene { { 1280, 800 } };
    HeadlessTarget target { { 1280, 800 } };
    FrameHost host { scene, target };
    std::shared_ptr<BackendApp> app;
    ZELK::FirebaseDatabaseHandler* database { nullptr };
    ZELK::ControlCenterController* screen { nullptr };
    bool ready { false };
    int written { 0 };

    LiveScreen()
    {
        Time::Reset();
        Application::Reset();
        scene.MakeCurrent();
        ZELK::AppComponents::RegisterAll(ComponentRegistry::Global());
        BackendOptions options;
        options.projectId = "quorvane-control-centre-bench";
        options.databaseURL = "embedded::memory:control-centre-bench";
        app = BackendApp::Create(options);
        if (!app->GetDatabase().GetReference(std::string("matches/") + matchId).SetRawJsonValueAsync(MatchText()).Wait(std::chrono::seconds(30)))
            return;
        const ViewObject* prototype = ZELK::LayerTemplates::Cache().Load("Layers/ControlCenterPanel");
        if (!prototype)
            return;
        ViewObject* panel = scene.Instantiate(*prototype);
        panel->SetActive(true);
        screen = panel->GetComponent<ZELK::ControlCenterController>();
        // The live path is measured marker by marker, without clusters.
        screen->clusterPlayers = false;
        database = ZELK::FirebaseDatabaseHandler::Instance();
        database->StartService(matchId);
        if (!RunUntil([&] { return database->currentMatch->members.Size() == memberCount; }))
            return;
        screen->OnLayerStart(ZELK::LayerParameter({ "Match", database->currentMatch }));
        // One zoom level out of the screen's start shows the whole match.
        screen->map->SetZoom(17);
        CacheTiles();
        for (int i = 0; i < 150; ++i)
            host.RunFrame(step);
        ready = screen->playerMarkers().size() == memberCount && screen->map->Markers().Count() == memberCount + 200;
    }

    ~LiveScreen()
    {
        if (database)
            database->StopService();
        BackendApp::DestroyAll();
        MainThreadQueue::Main().Drain();
    }

    template <class Condition>
    bool RunUntil(Condition condition)
    {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (Clock::now() > deadline)
                return false;
            host.RunFrame(step);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    void CacheTiles()
    {
        auto png = std::make_shared<const std::string>(TilePng());
        auto& memory = screen->map->Tiles().Memory();
        auto middle = WebMercator::TileAt(field, screen->map->Zoom());
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                memory.Put({ screen->map->Zoom(), middle.x + dx, middle.y + dy }, png, TileCache::Clock::now() + std::chrono::hours(24));
    }

    // One player's position report, as the players' side writes it.
    Task<> WritePosition()
    {
        ++written;
        std::string member = "matches/" + std::string(matchId) + "/members/" + KeyOf("usr", written % memberCount);
        return app->GetDatabase().RootReference().UpdateChildrenAsync(
            { { member + "/longitude", field.x + 0.0001 * (written % 50) }, { member + "/lastUpdate", 1800000000 + written } });
    }
};

LiveScreen* TheScreen(benchmark::State& state)
{
    static LiveScreen live;
    if (!live.ready)
        state.SkipWithError("the control centre did not come up with the whole match");
    return live.ready ? &live : nullptr;
}

void ControlCenterLiveUpdate(benchmark::State& state)
{
    LiveScreen* live = TheScreen(state);
    if (!live)
        return;
    std::uint64_t news = 0;
    for (auto _ : state) {
        live->WritePosition().Wait(std::chrono::seconds(10));
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (MainThreadQueue::Main().Empty() && Clock::now() < deadline)
            std::this_thread::yield();
        std::uint64_t before = BenchSupport::NewCount();
        auto start = Clock::now();
        int delivered = MainThreadQueue::Main().Drain();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        news += BenchSupport::NewCount() - before;
        if (delivered != 1)
            state.SkipWithError("the write did not arrive as one value event");
        // The frame that follows, so that every update finds the map as a frame leaves it.
        live->host.RunFrame(step);
    }
    state.counters["new/update"] = static_cast<double>(news) / static_cast<double>(state.iterations());
    state.counters["markers"] = static_cast<double>(live->screen->map->Markers().Count());
}
BENCHMARK(ControlCenterLiveUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// The screen's share of the update alone: remove all, re-create, add.
void ControlCenterRebuildMarkers(benchmark::State& state)
{
    LiveScreen* live = TheScreen(state);
    if (!live)
        return;
    std::uint64_t news = 0;
    for (auto _ : state) {
        std::uint64_t before = BenchSupport::NewCount();
        live->screen->OnMatchUpdate(*live->database->currentMatch);
        news += BenchSupport::NewCount() - before;
    }
    state.counters["new/update"] = static_cast<double>(news) / static_cast<double>(state.iterations());
}
BENCHMARK(ControlCenterRebuildMarkers)->Unit(benchmark::kMicrosecond);

void ControlCenterFrame(benchmark::State& state)
{
    LiveScreen* live = TheScreen(state);
    if (!live)
        return;
    BenchSupport::FrameAllocations allocations;
    for (auto _ : state)
        allocations.Measure([&] { live->host.RunFrame(step); });
    allocations.Report(state);
    state.counters["markers drawn"] = live->screen->map->Markers().DrawnCount();
    state.counters["tiles drawn"] = live->screen->map->Tiles().DrawnCount();
}
BENCHMARK(ControlCenterFrame)->Unit(benchmark::kMicrosecond);

// Argument: position writes per second. One iteration is one second of wall time at
// 120 frames a second; the writes come from another thread, evenly spread.
void ControlCenterPositionWrites(benchmark::State& state)
{
    LiveScreen* live = TheScreen(state);
    if (!live)
        return;
    const int rate = static_cast<int>(state.range(0));
    double updateSeconds = 0, frameSeconds = 0;
    int updates = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::thread writer([&] {
            for (int i = 0; i < rate; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * i / rate));
                live->WritePosition();
            }
        });
        for (int frame = 0; frame < 120; ++frame) {
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(step * frame));
            auto begin = Clock::now();
            updates += MainThreadQueue::Main().Drain();
            auto drained = Clock::now();
            live->host.RunFrame(step);
            updateSeconds += std::chrono::duration<double>(drained - begin).count();
            frameSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
        }
        writer.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    double seconds = static_cast<double>(state.iterations());
    state.counters["update_ms_per_s"] = updateSeconds * 1e3 / seconds;
    state.counters["main_ms_per_s"] = frameSeconds * 1e3 / seconds;
    state.counters["updates_per_s"] = updates / seconds;
}
BENCHMARK(ControlCenterPositionWrites)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A transport that only hands out its sink; the benchmark feeds it windows.
class WindowFeed final : public DatabaseTransport {
public:
    Task<DataSnapshot> Get(std::string, QueryParams) override { return Task<DataSnapshot>::FromError({ "unused", "not read" }); }
    Task<> Set(std::string, std::string) override { return Task<>::FromError({ "unused", "not written" }); }
    Task<> Update(std::string, DatabaseUpdate) override { return Task<>::FromError({ "unused", "not written" }); }
    std::uint64_t Subscribe(std::string, QueryParams, WindowSink sink) override
    {
        this->sink = std::move(sink);
        return 1;
    }
    void Unsubscribe(std::uint64_t) override { }

    WindowSink sink;
};

// Argument: windows per second. The listener does what the live match service's
// does: overwrite the kept match from the snapshot and raise onMatchUpdate.
void ControlCenterPositionWindows(benchmark::State& state)
{
    LiveScreen* live = TheScreen(state);
    if (!live)
        return;
    const int rate = static_cast<int>(state.range(0));
    // The match as a subscription's window, where each event moves one player.
    auto window = std::make_shared<LiveWindow>();
    window->Replace({}, QueryOrdering::SortedByKey(Json::parse(MatchText())));
    auto feed = std::make_shared<WindowFeed>();
    auto core = std::make_shared<DatabaseCore>(feed);
    ZELK::FirebaseDatabaseHandler* database = live->database;
    database->StopService();
    auto handler = MakeValueChangedHandler([database](const ValueChangedEvent& event) {
        database->currentMatch->OverwriteFromDataSnapshot(event.snapshot);
        database->onMatchUpdate.Raise(*database->currentMatch);
    });
    core->AddValueListener(std::string("matches/") + matchId, {}, handler);

    double updateSeconds = 0, frameSeconds = 0;
    int updates = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::thread writer([&] {
            for (int i = 0; i < rate; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * i / rate));
                std::string moved = "members/" + KeyOf("usr", i % 24) + "/longitude";
                window->Replace(moved, Json(field.x + 0.0001 * (i % 240)));
                WindowChange change { window, { moved }, false };
                feed->sink(&change, nullptr);
            }
        });
        for (int frame = 0; frame < 120; ++frame) {
            std::this_thread::sleep_until(start + std::chrono::nanoseconds(step * frame));
            auto begin = Clock::now();
            updates += MainThreadQueue::Main().Drain();
            auto drained = Clock::now();
            live->host.RunFrame(step);
            updateSeconds += std::chrono::duration<double>(drained - begin).count();
            frameSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
        }
        writer.join();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    core->RemoveListener(std::string("matches/") + matchId, {}, handler.get());
    MainThreadQueue::Main().Drain();
    database->StartService(matchId);
    double seconds = static_cast<double>(state.iterations());
    state.counters["update_ms_per_s"] = updateSeconds * 1e3 / seconds;
    state.counters["main_ms_per_s"] = frameSeconds * 1e3 / seconds;
    state.counters["updates_per_s"] = updates / seconds;
}
BENCHMARK(ControlCenterPositionWindows)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}

BENCHMARK_MAIN();
