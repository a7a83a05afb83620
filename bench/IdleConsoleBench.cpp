// What the console costs while nobody uses it, and how soon it answers. The real
// console (start scene, pool, sign-in screen, embedded store in memory) runs in a
// real window, so run it with a display: `xvfb-run -a build/bench/IdleConsoleBench`.
//
// IdleSignIn, IdleMatchList: CPU time of the whole process (every thread) per
// second of wall time while the sign-in screen, then the match list with two
// matches, stands still, with the frames run and drawn; EveryFrameSignIn is the
// same screen drawn every frame, for comparison.
// TouchToFrame / PostToFrame: from a tap pushed into SDL's queue by another thread,
// or work posted to the main-thread queue as a backend listener posts its events,
// to the frame that shows the change, while the loop was asleep.
#include "app/AppComponents.h"
#include "app/StartScene.h"
#include "backend/schema/Match.h"
#include "backend/schema/RecordJson.h"
#include "backend/schema/User.h"
#include "platform/backend/BackendApp.h"
#include "platform/backend/embedded/EmbeddedAccounts.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Application.h"
#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/render/FrameHost.h"
#include "platform/render/SdlInput.h"
#include "platform/render/Window.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "screens/account/LoginController.h"
#include "screens/matches/MatchesController.h"
#include "shell/LayerManager.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {
using namespace Platform;
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The window, with the moment of each shown frame kept for the helper thread.
class StampedWindow final : public RenderTarget {
public:
    explicit StampedWindow(Window& window)
        : _window(window) { }
    SDL_Renderer* Renderer() const override { return _window.Renderer(); }
    Vec2 OutputSize() const override { return _window.OutputSize(); }
    void Present() override
    {
        _window.Present();
        lastShown.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        shown.fetch_add(1, std::memory_order_acq_rel);
    }
    void WaitForEvent(std::chrono::nanoseconds timeout) override { _window.WaitForEvent(timeout); }

    std::atomic<Clock::rep> lastShown { 0 };
    std::atomic<int> shown { 0 };

private:
    Window& _window;
};

// The console on the sign-in screen, composed once for all the benchmarks.
struct Console {
    Console()
    {
        ZELK::AppComponents::RegisterAll(ComponentRegistry::Global());
        BackendOptions options;
        options.projectId = "quorvane-idle-bench";
        options.databaseURL = "embedded:" + storeLocation;
        BackendApp::Create(options);
        if (!FillStore())
            return;
        window = std::make_unique<Window>("IdleConsoleBench", Vec2 { 1280, 800 });
        if (!window->IsOpen())
            return;
        stamped = std::make_unique<StampedWindow>(*window);
        host = std::make_unique<FrameHost>(scene, *stamped);
        input = std::make_unique<SdlInput>(window.get());
        host->SetInput(input.get());
        if (!ZELK::StartScene::Load(scene))
            return;
        // The start-up routine, and the sign-in screen's fade.
        ready = host->RunPaced(20, [] {
            auto* stack = ZELK::LayerManager::Instance();
            return stack && dynamic_cast<ZELK::LoginController*>(stack->GetCurrentLayer());
        });
        host->RunPaced(1.0);
    }

    // An administrator and two matches.
    bool FillStore()
    {
        store = EmbeddedStore::Open(storeLocation);
        EmbeddedAccounts accounts(store);
        auto created = accounts.CreateAccount(email, password, "Field Admin");
        if (!created.Wait(std::chrono::seconds(20)) || !created.IsCompletedSuccessfully())
            return false;
        ZELK::Schema::User profile;
        profile.name = "Field Admin";
        profile.type = ZELK::Schema::UserType::Admin;
        std::vector<Task<>> writes { store->Set("users/" + created.Result().userId, ZELK::Schema::ToJsonText(profile)) };
        for (const char* name : { "Spring Cup", "Night Raid at the old quarry" }) {
            ZELK::Schema::Match match;
            match.name = name;
            writes.push_back(store->Set(std::string("matches/") + (name[0] == 'S' ? "spring" : "night"), ZELK::Schema::ToJsonText(match)));
        }
        return std::all_of(writes.begin(), writes.end(), [](const Task<>& write) {
            return write.Wait(std::chrono::seconds(20)) && write.IsCompletedSuccessfully();
        });
    }

    // Signs in through the sign-in screen, as a person would, and waits for the
    // match list.
    bool SignIn()
    {
        auto* emailField = scene.FindObject("emailField");
        auto* passwordField = scene.FindObject("passwordField");
        auto* button = scene.FindObject("loginButton");
        if (!emailField || !passwordField || !button)
            return false;
        emailField->GetComponent<TextField>()->SetText(email);
        passwordField->GetComponent<TextField>()->SetText(password);
        button->GetComponent<Button>()->Click();
        bool listed = host->RunPaced(20, [] {
            auto* stack = ZELK::LayerManager::Instance();
            return stack && dynamic_cast<ZELK::MatchesController*>(stack->GetCurrentLayer());
        });
        host->RunPaced(1.5);
        return listed;
    }

    // Runs the window's loop on this thread while `work` runs on another; `work`
    // ends the loop by posting a quit.
    template <class Work>
    void RunWhile(Work work)
    {
        std::thread helper(work);
        host->RunUntilQuit();
        helper.join();
        Application::Reset();
    }

    static void Quit()
    {
        MainThreadQueue::Main().Post([] { Application::Quit(); });
    }

    static constexpr const char* email = "admin@field.org";
    static constexpr const char* password = "correct-horse";
    const std::string storeLocation { ":memory:idle-bench" };
    LogCapture quiet;
    // Held for the whole run: an in-memory store lives while someone holds it.
    std::shared_ptr<EmbeddedStore> store;
    Scene scene { { 1280, 800 } };
    std::unique_ptr<Window> window;
    std::unique_ptr<StampedWindow> stamped;
    std::unique_ptr<FrameHost> host;
    std::unique_ptr<SdlInput> input;
    bool ready { false };
};

Console* TheConsole(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display: run it under xvfb-run -a");
        return nullptr;
    }
    static Console console;
    if (!console.ready)
        state.SkipWithError("the console did not reach its sign-in screen");
    return console.ready ? &console : nullptr;
}

void ReportDelays(benchmark::State& state, std::vector<double> delays)
{
    if (delays.empty())
        return;
    std::sort(delays.begin(), delays.end());
    state.counters["median_ms"] = delays[delays.size() / 2];
    state.counters["worst_ms"] = delays.back();
    state.counters["frame_ms"] = 1000.0 / Application::TargetFrameRate();
}

void MeasureIdle(benchmark::State& state, Console& idle)
{
    Console* console = &idle;
    const double seconds = 5;
    for (auto _ : state) {
        auto framesRun = console->host->FramesRun();
        auto framesDrawn = console->host->FramesDrawn();
        double cpuBefore = ProcessCpuSeconds();
        auto started = Clock::now();
        console->RunWhile([seconds] {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            Console::Quit();
        });
        double wall = std::chrono::duration<double>(Clock::now() - started).count();
        double cpu = ProcessCpuSeconds() - cpuBefore;
        state.counters["cpu_percent_of_core"] = 100 * cpu / wall;
        state.counters["frames_run_per_s"] = static_cast<double>(console->host->FramesRun() - framesRun) / wall;
        state.counters["frames_drawn_per_s"] = static_cast<double>(console->host->FramesDrawn() - framesDrawn) / wall;
    }
}
void IdleSignIn(benchmark::State& state)
{
    if (Console* console = TheConsole(state))
        MeasureIdle(state, *console);
}
BENCHMARK(IdleSignIn)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// For comparison, the same still screen drawn at the target rate, as headless runs
// and the loop before idling did.
void EveryFrameSignIn(benchmark::State& state)
{
    Console* console = TheConsole(state);
    if (!console)
        return;
    for (auto _ : state) {
        double cpuBefore = ProcessCpuSeconds();
        auto started = Clock::now();
        console->host->RunPaced(5);
        double wall = std::chrono::duration<double>(Clock::now() - started).count();
        state.counters["cpu_percent_of_core"] = 100 * (ProcessCpuSeconds() - cpuBefore) / wall;
    }
}
BENCHMARK(EveryFrameSignIn)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Waits for a frame shown after `since`; its delay in milliseconds, or -1.
double DelayToFrameAfter(StampedWindow& target, int shownBefore, Clock::time_point since)
{
    auto deadline = since + std::chrono::seconds(3);
    while (target.shown.load(std::memory_order_acquire) == shownBefore) {
        if (Clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    Clock::time_point at { Clock::duration { target.lastShown.load(std::memory_order_acquire) } };
    return std::chrono::duration<double, std::milli>(at - since).count();
}

void TouchToFrame(benchmark::State& state)
{
    Console* console = TheConsole(state);
    if (!console)
        return;
    // Taps go to the e-mail and the password field in turn: each tap moves the focus,
    // which changes the picture.
    std::vector<Vec2> points;
    for (const char* name : { "emailField", "passwordField" })
        if (auto* field = console->scene.FindObject(name))
            points.push_back(console->host->Viewport().ToOutput(field->WorldRect().Center()));
    if (points.size() != 2) {
        state.SkipWithError("the sign-in fields were not found");
        return;
    }
    std::vector<double> delays;
    for (auto _ : state) {
        console->RunWhile([&] {
            for (int i = 0; i < 20; ++i) {
                // Long enough for the loop to fall asleep again.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                Vec2 point = points[static_cast<std::size_t>(i) % 2];
                int shownBefore = console->stamped->shown.load();
                auto pushedAt = Clock::now();
                for (Uint32 type : { SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP }) {
                    SDL_Event event {};
                    event.type = type;
                    event.button.button = SDL_BUTTON_LEFT;
                    event.button.x = static_cast<int>(point.x);
                    event.button.y = static_cast<int>(point.y);
                    SDL_PushEvent(&event);
                }
                if (double delay = DelayToFrameAfter(*console->stamped, shownBefore, pushedAt); delay >= 0)
                    delays.push_back(delay);
            }
            Console::Quit();
        });
    }
    ReportDelays(state, delays);
}
BENCHMARK(TouchToFrame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void PostToFrame(benchmark::State& state)
{
    Console* console = TheConsole(state);
    if (!console)
        return;
    auto* hint = console->scene.FindObject("Hint");
    auto* text = hint ? hint->GetComponent<Text>() : nullptr;
    if (!text) {
        state.SkipWithError("the sign-in hint was not found");
        return;
    }
    std::vector<double> delays;
    std::vector<double> toWork;
    for (auto _ : state) {
        console->RunWhile([&] {
            for (int i = 0; i < 20; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                int shownBefore = console->stamped->shown.load();
                auto postedAt = Clock::now();
                std::atomic<Clock::rep> ranAt { 0 };
                MainThreadQueue::Main().Post([text, i, &ranAt] {
                    ranAt.store(Clock::now().time_since_epoch().count());
                    text->SetText("Update " + std::to_string(i));
                });
                if (double delay = DelayToFrameAfter(*console->stamped, shownBefore, postedAt); delay >= 0) {
                    delays.push_back(delay);
                    Clock::time_point ran { Clock::duration { ranAt.load() } };
                    toWork.push_back(std::chrono::duration<double, std::milli>(ran - postedAt).count());
                }
            }
            Console::Quit();
        });
    }
    ReportDelays(state, delays);
    // The wake alone: from the post to the work running in the woken frame (the rest
    // of the delay is that frame's drawing).
    if (!toWork.empty()) {
        std::sort(toWork.begin(), toWork.end());
        state.counters["to_work_median_ms"] = toWork[toWork.size() / 2];
    }
}
BENCHMARK(PostToFrame)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Last: it leaves the sign-in screen.
void IdleMatchList(benchmark::State& state)
{
    Console* console = TheConsole(state);
    if (!console)
        return;
    if (!console->SignIn()) {
        state.SkipWithError("the sign-in did not reach the match list");
        return;
    }
    MeasureIdle(state, *console);
}
BENCHMARK(IdleMatchList)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

BENCHMARK_MAIN();
