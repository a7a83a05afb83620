// The console under a simulated match: the simulator plays N players at R position
// reports per second each on the embedded store in memory (on its own thread, as
// the demonstration does), and a headless console follows the match on its control
// centre. Each benchmark iteration is one second of paced frames at 120 Hz.
//
// Counters:
//   updates/s        match updates the console applied (onMatchUpdate) per second
//   ms_per_update    main-thread time (whole frames) per applied update
//   frame_p50/p99_ms main-thread time of one frame
//   marker_p50/p99_ms from a probe player's position write to its marker showing it
//   writes/s         the simulator's completed writes per second
//
// Setting up 3,000 accounts takes a while: every password is hashed with a
// memory-hard function.
#include "app/AppComponents.h"
#include "app/DemoMatchOpener.h"
#include "app/StartScene.h"
#include "backend/FirebaseConstants.h"
#include "backend/FirebaseDatabaseHandler.h"
#include "backend/schema/Match.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/Database.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/render/FrameHost.h"
#include "platform/render/HeadlessTarget.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "screens/live/ControlCenterController.h"
#include "screens/matches/MatchesController.h"
#include "shell/LayerManager.h"
#include "sim/SimSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace {
using namespace Platform;
using Clock = std::chrono::steady_clock;

// Wall-clock seconds since the Unix epoch, as the simulation takes them. Delays are measured with
// the steady Clock instead, which does not jump when the system time is set.
double Now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// Takes its own copy because it sorts. The result is an existing value, without interpolation: for
// four values and a share of 0.5 the index is 2, the third smallest. The upper limit keeps a share
// of 1 inside the vector.
double Percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// A position the probe player reported, and when.
struct ProbeReport {
    Vec2 position;
    Clock::time_point written;
};

// Owns the whole set-up of one run. The simulator ticks on _player, while the console's frames run
// on the thread that calls RunSecond. The two share the session, the atomics and the probe
// reports, which _probeMutex guards.
class LoadedConsole {
public:
    // Any step that fails returns early and leaves _ready false, so the caller must ask Ready()
    // before running frames.
    LoadedConsole(std::size_t players, double rate)
    {
        ZELK::AppComponents::RegisterAll(ComponentRegistry::Global());
        // Each pair of arguments gets a store name of its own, such as ":memory:load-300-10", so
        // one run does not start with another's players. The rate is cut to a whole number in the
        // name.
        std::string location = ":memory:load-" + std::to_string(players) + "-" + std::to_string(static_cast<int>(rate));
        BackendOptions options;
        options.databaseURL = "embedded:" + location;
        options.signInPersistence = SignInPersistence::ProcessOnly;
        BackendApp::DestroyAll();
        BackendApp::Create(options);
        // Opened under the same location as the databaseURL above. The administrator has to exist
        // in it before the simulator and the console sign in with that account.
        _store = EmbeddedStore::Open(location);
        if (!CreateAdministrator())
            return;
        ZELK::Sim::SimSessionOptions simOptions;
        simOptions.backend = options;
        simOptions.adminEmail = email;
        simOptions.adminPassword = password;
        simOptions.createName = "Load";
        simOptions.players = players;
        simOptions.seed = 9;
        simOptions.settings.positionRate = rate;
        simOptions.settings.start = ZELK::Sim::SimStart::Spread;
        std::string error;
        _session = ZELK::Sim::SimSession::Open(simOptions, Now(), error);
        if (!_session) {
            std::cerr << "ConsoleLoadBench: " << error << "\n";
            return;
        }
        auto signIn = ZELK::FirebaseConstants::app()->GetAuth().SignInWithEmailAndPasswordAsync(email, password);
        if (!signIn.Wait(std::chrono::seconds(30)) || !signIn.IsCompletedSuccessfully())
            return;
        _scene.MakeCurrent();
        _target = std::make_unique<HeadlessTarget>(Vec2 { 1280, 800 });
        _host = std::make_unique<FrameHost>(_scene, *_target);
        if (!ZELK::StartScene::Load(_scene))
            return;
        auto match = std::make_shared<ZELK::Schema::Match>();
        match->id = _session->MatchId();
        _scene.CreateObject("opener")->AddComponent<ZELK::DemoMatchOpener>(_session->MatchId(), match);
        // Started only after _session is set, because Play uses it at once from the other thread.
        _player = std::thread([this] { Play(); });
        // The console takes in the match while frames run, so waiting for the markers means
        // running frames, for up to 60 seconds.
        _ready = _host->RunPaced(60, [this] { return Screen() && Screen()->playerMarkers().size() >= _session->Sim().Rules().Players().size(); });
        // The live path is measured marker by marker, without clusters.
        if (_ready && Screen()->map)
            Screen()->map->Markers().Clusters().enabled = false;
        // Subscribed after the markers have appeared, so the updates that first filled the screen
        // are not counted.
        if (auto* database = ZELK::FirebaseDatabaseHandler::Instance())
            database->onMatchUpdate.Add([this](const ZELK::Schema::Match&) { ++_updates; });
    }

    // The thread must end before the members it uses are destroyed, and destroying a std::thread
    // that is still joinable would terminate the program. After a failed set-up there is no thread
    // to join. The join can take a while, as Play finishes the simulation before it returns.
    ~LoadedConsole()
    {
        _stop = true;
        if (_player.joinable())
            _player.join();
    }

    bool Ready() const { return _ready; }

    // One second of frames at 120 Hz; the frames' main-thread times and the probe's delays.
    void RunSecond(std::vector<double>& frames, std::vector<double>& markerDelays, std::int64_t& updates)
    {
        std::int64_t before = _updates;
        auto end = Clock::now() + std::chrono::seconds(1);
        auto next = Clock::now();
        while (Clock::now() < end) {
            auto started = Clock::now();
            // The frame is told that 1/120 s has passed, however long the previous one really
            // took.
            _host->RunFrame(std::chrono::nanoseconds(std::chrono::seconds(1)).count() / 120);
            auto finished = Clock::now();
            // Taken before CheckProbe and the sleep, so neither counts as frame time.
            frames.push_back(std::chrono::duration<double, std::milli>(finished - started).count());
            CheckProbe(finished, markerDelays);
            // The schedule advances by fixed steps, not from the current time, so a late frame is
            // caught up. If one frame takes 20 ms and the following ones 1 ms, the next two start
            // without a pause, since 8.3 and 16.7 ms have already passed, and the one after waits
            // for 25 ms.
            next += std::chrono::nanoseconds(1'000'000'000 / 120);
            std::this_thread::sleep_until(next);
        }
        updates += _updates - before;
    }

    std::int64_t WritesDone() const { return _writesDone.load(); }

private:
    static constexpr const char* email = "load@quorvane.local";
    static constexpr const char* password = "load-bench-password";

    // The account comes first because the profile is stored under the user id it yields. The
    // profile must be of type Admin, the only kind that may use the console.
    bool CreateAdministrator()
    {
        EmbeddedAccounts accounts(_store);
        auto created = accounts.CreateAccount(email, password, "Load Admin");
        if (!created.Wait(std::chrono::seconds(20)) || !created.IsCompletedSuccessfully())
            return false;
        ZELK::Schema::User profile;
        profile.name = "Load Admin";
        profile.type = ZELK::Schema::UserType::Admin;
        auto written = _store->Set("users/" + created.Result().userId, ZELK::Schema::ToJsonText(profile));
        return written.Wait(std::chrono::seconds(20)) && written.IsCompletedSuccessfully();
    }

    // Null while there is no layer manager or while another screen is in front, so callers check
    // it each time.
    static ZELK::ControlCenterController* Screen()
    {
        auto* stack = ZELK::LayerManager::Instance();
        return stack ? dynamic_cast<ZELK::ControlCenterController*>(stack->GetCurrentScreen()) : nullptr;
    }

    void Play()
    {
        auto& simulation = _session->Sim();
        const auto& probe = simulation.Rules().Players().front();
        while (!_stop.load()) {
            // Tick does not say whether the probe reported, but a changed time for its next report
            // shows that it did.
            double previousReport = probe.nextPositionReport;
            simulation.Tick(Now());
            if (probe.nextPositionReport != previousReport) {
                ZELK::Sim::SimGeo geo(simulation.Rules().Match().centreLatitude, simulation.Rules().Match().centreLongitude);
                // Converted to longitude and latitude as floats, because CheckProbe compares these
                // values with the marker's for exact equality.
                Vec2 position { static_cast<float>(geo.Longitude(probe.position)), static_cast<float>(geo.Latitude(probe.position)) };
                std::lock_guard lock(_probeMutex);
                _probeReports.push_back({ position, Clock::now() });
            }
            _writesDone = simulation.Stats().writesDone;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Runs on this thread once _stop is seen, with a limit of ten seconds.
        simulation.Finish(std::chrono::seconds(10));
    }

    // The oldest probe report whose position a marker shows now gives one delay;
    // reports overtaken by a later one are dropped.
    void CheckProbe(Clock::time_point now, std::vector<double>& delays)
    {
        auto* screen = Screen();
        if (!screen)
            return;
        std::lock_guard lock(_probeMutex);
        // Goes from the newest report to the oldest and stops at the first one shown. With four
        // reports and a marker at the third, i is 2: one delay is recorded, the first three are
        // erased and the fourth stays for a later frame. When there are no reports the loop ends
        // at once, without i wrapping.
        for (std::size_t i = _probeReports.size(); i-- > 0;) {
            const auto& report = _probeReports[i];
            bool shown = std::any_of(screen->playerMarkers().begin(), screen->playerMarkers().end(),
                [&](const auto& marker) { return marker->position.x == report.position.x && marker->position.y == report.position.y; });
            if (shown) {
                delays.push_back(std::chrono::duration<double, std::milli>(now - report.written).count());
                _probeReports.erase(_probeReports.begin(), _probeReports.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return;
            }
        }
    }

    std::shared_ptr<EmbeddedStore> _store;
    std::unique_ptr<ZELK::Sim::SimSession> _session;
    Scene _scene { { 1280, 800 } };
    std::unique_ptr<HeadlessTarget> _target;
    // Built on references to _scene and *_target, so it is declared after both and destroyed
    // before them.
    std::unique_ptr<FrameHost> _host;
    std::thread _player;
    std::atomic<bool> _stop { false };
    std::atomic<std::int64_t> _writesDone { 0 };
    std::int64_t _updates { 0 };
    bool _ready { false };
    std::mutex _probeMutex;
    std::deque<ProbeReport> _probeReports;
};

// Arguments are the number of players and their reports per second. The set-up stays outside the
// timed loop.
void ConsoleUnderLoad(benchmark::State& state)
{
    auto players = static_cast<std::size_t>(state.range(0));
    double rate = static_cast<double>(state.range(1));
    LoadedConsole console(players, rate);
    // Also reached when an earlier step of the set-up failed, not only when the markers took too
    // long.
    if (!console.Ready()) {
        state.SkipWithError("the console did not show every player's marker within 60 seconds");
        return;
    }
    std::vector<double> frames;
    std::vector<double> markerDelays;
    std::int64_t updates = 0;
    // A starting count, so that the writes made during set-up are left out of writes/s.
    std::int64_t writesBefore = console.WritesDone();
    int seconds = 0;
    for (auto _ : state) {
        console.RunSecond(frames, markerDelays, updates);
        ++seconds;
    }
    double busy = 0;
    for (double frame : frames)
        busy += frame;
    state.counters["updates/s"] = static_cast<double>(updates) / seconds;
    // Spreads all frame time over the updates, including frames that applied none: 1,200 frames of
    // 2 ms with 600 updates give 4 ms.
    state.counters["ms_per_update"] = updates > 0 ? busy / static_cast<double>(updates) : 0;
    state.counters["frame_p50_ms"] = Percentile(frames, 0.5);
    state.counters["frame_p99_ms"] = Percentile(frames, 0.99);
    state.counters["marker_p50_ms"] = Percentile(markerDelays, 0.5);
    state.counters["marker_p99_ms"] = Percentile(markerDelays, 0.99);
    state.counters["writes/s"] = static_cast<double>(console.WritesDone() - writesBefore) / seconds;
}
}

// The count is fixed because an iteration lasts a second by design. The last two cases both ask
// for 3,000 reports per second, from 300 players and from 3,000, which separates the cost of
// updates from that of markers.
BENCHMARK(ConsoleUnderLoad)->Args({ 300, 1 })->Args({ 300, 10 })->Args({ 3000, 1 })->Iterations(10)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
