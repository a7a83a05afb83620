// The lobby and the statistics refilled from a 3,000-member match whose profiles
// the embedded store answers: the main thread's own time (its CPU clock, so the
// store's threads and the waits between frames are not counted) from the update to
// the last row filled, and the rows each update creates. A last benchmark changes
// the match ten times a second for three seconds and reports how full the
// statistics stay and how many profile reads that causes.
#include "backend/AsyncHelper.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/Match.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneFrame.h"
#include "platform/scene/TemplateCache.h"
#include "platform/ui/RegisterUiComponents.h"
#include "screens/live/RegisterLiveComponents.h"
#include "screens/live/StatsController.h"
#include "screens/matches/MatchDetailController.h"
#include "screens/matches/RegisterMatchComponents.h"
#include "shell/LayerTemplates.h"
#include "shell/RegisterShellComponents.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

namespace {

// Each benchmark builds a Console, opens one screen on it, hands that screen a match from
// MakeMatch and runs frames until the fill is done. The update and the frames run on the thread
// that ThreadSeconds measures, so its CPU time covers both. The first fill is kept out of the
// benchmark loop; two benchmarks report it as counters and the third only starts from it.
constexpr int memberCount = 3000;
// The same step goes to every frame, however much real time the last one took.
constexpr std::int64_t frameStep = 8'333'333;

// Only the difference of two readings taken on the same thread has a meaning. A reading of 2 s and
// 500,000,000 ns returns 2.5.
double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Index 0 gives "-Nusr100000" and 2999 gives "-Nusr102999", so the ids have equal length and sort
// in index order. The stored profiles and the match members both take their keys from here and
// must keep agreeing.
std::string UserId(int index) { return "-Nusr" + std::to_string(100000 + index); }

// The console's services and one screen over an embedded store holding every
// member's profile; frames run without drawing.
class Console {
public:
    Console()
    {
        auto& registry = Platform::ComponentRegistry::Global();
        Platform::RegisterUiComponents(registry);
        ZELK::RegisterShellComponents(registry);
        ZELK::RegisterMatchComponents(registry);
        ZELK::RegisterLiveComponents(registry);
        registry.Register<ZELK::AsyncHelper>();
        registry.Register<ZELK::FirebaseDatabaseHandler>();
        // The number outlives each Console, so every one gets a location of its own and starts
        // without the data of the one before.
        static int storeNumber = 0;
        std::string location = ":memory:lobby-bench-" + std::to_string(++storeNumber);
        Platform::BackendOptions options;
        options.projectId = "quorvane-bench";
        options.databaseURL = "embedded:" + location;
        Platform::BackendApp::Create(options);
        store = Platform::EmbeddedStore::Open(location);
        // All profiles go into one JSON object and one write; the comma comes before every entry
        // but the first. The wait keeps the screens from being opened while the write is still
        // under way, for up to 30 seconds.
        std::string users = "{";
        for (int i = 0; i < memberCount; ++i)
            users += (i ? ",\"" : "\"") + UserId(i) + "\":{\"name\":\"Player " + std::to_string(i) + "\",\"type\":0}";
        store->Set("users", users + "}").Wait(std::chrono::seconds(30));

        scene.MakeCurrent();
        auto* services = scene.CreateObject("Services");
        services->AddComponent<ZELK::AsyncHelper>();
        services->AddComponent<ZELK::FirebaseDatabaseHandler>();
        Frame();
    }
    // The body runs while the scene and the store members still exist. The screen goes first and
    // gets one more frame before the backend apps are destroyed.
    ~Console()
    {
        Platform::ViewObject::Destroy(screen);
        Frame();
        Platform::BackendApp::DestroyAll();
    }
    // A copy would hold the same screen pointer and destroy it a second time.
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    template <class Controller>
    Controller* Open(const std::string& layer)
    {
        // The layer must name a template that the cache can load, since the result is
        // dereferenced. The caller gets null if the screen's root object lacks the controller, and
        // tests for that.
        const Platform::ViewObject* prototype = ZELK::LayerTemplates::Cache().Load(layer);
        screen = scene.Instantiate(*prototype, nullptr);
        screen->SetActive(true);
        Frame();
        return screen->GetComponent<Controller>();
    }

    void Frame() { Platform::RunSceneFrame(scene, frameStep); }

    // Frames until the condition holds, with short waits for the store between them.
    template <class Condition>
    bool FramesUntil(Condition condition)
    {
        // The limit is in real time because the thread's CPU clock hardly advances while it
        // sleeps.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the first frame, so one that already holds runs no frame
        // at all.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Declared first, so it is constructed before the store and the scene and destroyed after
    // them.
    Platform::LogCapture quiet;
    std::shared_ptr<Platform::EmbeddedStore> store;
    Platform::Scene scene;
    Platform::ViewObject* screen { nullptr };
};

// A match of memberCount members in teams 0, 1 and 2 in turn; `round` changes the
// states and deaths.
std::shared_ptr<ZELK::Schema::Match> MakeMatch(ZELK::Schema::MatchStatus status, int round = 0)
{
    auto match = std::make_shared<ZELK::Schema::Match>();
    match->id = "-Nbench";
    match->name = "Benchmark match";
    match->statusCode = status;
    // Both counts fall by one a round: round 0 has 200 and 180, round 30 has 170 and 150.
    match->livesA = 200 - round;
    match->livesB = 180 - round;
    match->members.Reserve(memberCount);
    for (int i = 0; i < memberCount; ++i) {
        ZELK::Schema::Match::MatchUser member;
        // The team depends on the index alone, so it stays the same in every round and each team
        // gets 1,000 members.
        member.team = static_cast<ZELK::Schema::Team>(i % 3);
        // Each new round changes the status and deaths of every member. Member 5 has status 2 and
        // 5 deaths in round 0, then status 0 and 6 deaths in round 1.
        member.status = static_cast<ZELK::Schema::Status>((i + round) % 3);
        member.deaths = (i + round) % 7;
        match->members.Append(UserId(i), member);
    }
    return match;
}

void LobbyUpdate(benchmark::State& state)
{
    Console console;
    auto* lobby = console.Open<ZELK::MatchDetailController>("Layers/MatchDetailPanel");
    if (!lobby) {
        state.SkipWithError("no lobby");
        return;
    }
    lobby->matchId = "-Nbench";
    auto match = MakeMatch(ZELK::Schema::MatchStatus::OnStandby);
    // The lobby counts as filled once its overlay is no longer active.
    auto filled = [&] { return !lobby->overlay->ActiveSelf(); };
    double firstStart = ThreadSeconds();
    lobby->OnMatchUpdate(*match);
    console.FramesUntil(filled);
    double firstFill = ThreadSeconds() - firstStart;
    std::size_t firstRows = lobby->playerInfoCache().size();

    std::size_t created = 0;
    for (auto _ : state) {
        // Showing the overlay again makes the condition false before the update. With the overlay
        // still hidden from the last fill, the wait could end before any frame had run.
        lobby->overlay->SetActive(true);
        std::size_t before = lobby->playerInfoCache().size();
        double start = ThreadSeconds();
        lobby->OnMatchUpdate(*match);
        if (!console.FramesUntil(filled)) {
            state.SkipWithError("the fill did not complete");
            break;
        }
        // UseManualTime takes this value as the iteration's time, so it has to be set in every
        // completed pass.
        state.SetIterationTime(ThreadSeconds() - start);
        // Only growth of the cache is counted; a refill that leaves its size unchanged adds 0.
        created += lobby->playerInfoCache().size() - before;
    }
    state.counters["first_fill_ms"] = firstFill * 1000;
    state.counters["first_fill_rows"] = static_cast<double>(firstRows);
    // kAvgIterations divides the total by the iterations: 300 rows over 10 updates would show as
    // 30.
    state.counters["rows_created_per_update"] = benchmark::Counter(static_cast<double>(created), benchmark::Counter::kAvgIterations);
}
BENCHMARK(LobbyUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void StatisticsUpdate(benchmark::State& state)
{
    Console console;
    auto* database = ZELK::FirebaseDatabaseHandler::Instance();
    auto* stats = console.Open<ZELK::StatsController>("Layers/StatsPanel");
    if (!stats || !database) {
        state.SkipWithError("no statistics screen");
        return;
    }
    double firstStart = ThreadSeconds();
    // The match is built after the clock is read, so first_fill_ms includes MakeMatch here, while
    // the loop below builds its match before starting the clock.
    stats->OnMatchUpdate(*MakeMatch(ZELK::Schema::MatchStatus::OnGoing));
    console.FramesUntil([&] { return stats->FillComplete(); });
    double firstFill = ThreadSeconds() - firstStart;
    std::size_t firstRows = stats->statInfoCache().size();

    std::size_t created = 0;
    int round = 0;
    for (auto _ : state) {
        // Round 0 was used for the first fill, so counting from 1 makes every update differ from
        // the one before.
        auto match = MakeMatch(ZELK::Schema::MatchStatus::OnGoing, ++round);
        std::size_t before = stats->statInfoCache().size();
        double start = ThreadSeconds();
        stats->OnMatchUpdate(*match);
        if (!console.FramesUntil([&] { return stats->FillComplete(); })) {
            state.SkipWithError("the fill did not complete");
            break;
        }
        state.SetIterationTime(ThreadSeconds() - start);
        created += stats->statInfoCache().size() - before;
    }
    state.counters["first_fill_ms"] = firstFill * 1000;
    state.counters["first_fill_rows"] = static_cast<double>(firstRows);
    state.counters["rows_created_per_update"] = benchmark::Counter(static_cast<double>(created), benchmark::Counter::kAvgIterations);
}
BENCHMARK(StatisticsUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Ten updates a second for three seconds of real time, frames paced at 120 a second.
// Reported: the fewest rows shown just before an update (2,000 members are in a
// team), the profile reads per second, and the main thread's busy share.
void StatisticsAtTenUpdatesPerSecond(benchmark::State& state)
{
    Console console;
    auto* stats = console.Open<ZELK::StatsController>("Layers/StatsPanel");
    if (!stats) {
        state.SkipWithError("no statistics screen");
        return;
    }
    stats->OnMatchUpdate(*MakeMatch(ZELK::Schema::MatchStatus::OnGoing));
    console.FramesUntil([&] { return stats->FillComplete(); });
    // Counts the cached rows whose own object is active. The cache can also hold null or inactive
    // rows, which is why rows_made is reported separately.
    auto shownRows = [&] {
        std::size_t shown = 0;
        for (const auto& row : stats->statInfoCache())
            shown += row && row->Owner().ActiveSelf() ? 1 : 0;
        return shown;
    };

    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        std::size_t fewestShown = shownRows();
        int updates = 0;
        int round = 0;
        double busyStart = ThreadSeconds();
        auto start = Clock::now();
        // The first update is due at once. Later ones are planned from the previous due time and
        // not from the current time, so a late frame does not shift the schedule: 0, 100, 200 ms
        // and so on.
        auto nextUpdate = start;
        auto nextFrame = start;
        while (Clock::now() - start < std::chrono::seconds(3)) {
            if (Clock::now() >= nextUpdate) {
                // Sampled before the new update, when the previous one has had its full interval
                // to refill the rows.
                fewestShown = std::min(fewestShown, shownRows());
                // A new record for every update, as the live service's snapshots give.
                auto match = MakeMatch(ZELK::Schema::MatchStatus::OnGoing, ++round);
                stats->OnMatchUpdate(*match);
                ++updates;
                nextUpdate += std::chrono::milliseconds(100);
            }
            console.Frame();
            nextFrame += std::chrono::microseconds(8333);
            // Returns at once when the frame is already late, so the following frames catch up.
            std::this_thread::sleep_until(nextFrame);
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["updates_per_s"] = updates / seconds;
        // Calculated, not counted: one read per member and update, so 30 updates in 3 seconds give
        // 30,000.
        state.counters["profile_reads_requested_per_s"] = updates * static_cast<double>(memberCount) / seconds;
        state.counters["fewest_rows_shown"] = static_cast<double>(fewestShown);
        // CPU time over real time: 1.5 busy seconds in 3 give 0.5. Building the matches and
        // counting the rows are included.
        state.counters["main_thread_busy_share"] = (ThreadSeconds() - busyStart) / seconds;
        state.counters["rows_made"] = static_cast<double>(stats->statInfoCache().size());
    }
}
BENCHMARK(StatisticsAtTenUpdatesPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}

BENCHMARK_MAIN();
