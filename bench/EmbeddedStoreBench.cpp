// Costs of the embedded store: durable multi-path updates per second from one
// writer (group commit batches what waits in the queue into one transaction), and the
// time from a write to its value event on the main thread with ten listeners.
#include "platform/backend/Backend.h"
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/MainThreadQueue.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace Platform;

namespace {
std::filesystem::path BenchFolder(const char* name)
{
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// One writer keeps up to `depth` updates in flight, as the console does when it
// sends updates without waiting for each; every update is acknowledged only after
// its transaction committed with synchronous FULL.
void AcknowledgedUpdates(benchmark::State& state)
{
    auto folder = BenchFolder("updates");
    auto store = EmbeddedStore::Open((folder / "store.sqlite").string());
    if (!store->WhenOpen().Wait(std::chrono::seconds(20)) || !store->WhenOpen().IsCompletedSuccessfully()) {
        state.SkipWithError("the store did not open");
        return;
    }
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::deque<Task<>> inFlight;
    std::int64_t count = 0;
    for (auto _ : state) {
        auto member = "matches/m1/members/u" + std::to_string(count % 50);
        inFlight.push_back(store->Update("", { { member + "/longitude", 8.5f + static_cast<float>(count % 100) * 0.001f }, { member + "/latitude", 47.3f }, { member + "/lastUpdate", count } }));
        ++count;
        while (inFlight.size() >= depth) {
            inFlight.front().Wait();
            if (!inFlight.front().IsCompletedSuccessfully())
                state.SkipWithError("an update failed");
            inFlight.pop_front();
        }
    }
    for (auto& task : inFlight)
        task.Wait();
    state.SetItemsProcessed(count);
    store.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(AcknowledgedUpdates)->Arg(1)->Arg(16)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Write → value event on the main thread, with ten value listeners on the match.
void WriteToListenerLatency(benchmark::State& state)
{
    auto folder = BenchFolder("latency");
    BackendOptions options;
    options.databaseURL = "embedded:" + (folder / "store.sqlite").string();
    auto app = BackendApp::Create(options, "Bench");
    auto match = app->GetDatabase().GetReference("matches/m1");
    match.SetRawJsonValueAsync(R"({"name":"Bench","statusCode":1,"members":{"u1":{"team":1,"deaths":0}}})").Wait();

    constexpr int listenerCount = 10;
    std::int64_t expected = -1;
    int heard = 0;
    std::vector<ValueChangedHandler> handlers;
    for (int i = 0; i < listenerCount; ++i) {
        handlers.push_back(MakeValueChangedHandler([&](const ValueChangedEvent& event) {
            auto deaths = event.snapshot.Child("members/u1/deaths");
            if (deaths.Exists() && deaths.Value()->get<std::int64_t>() == expected)
                ++heard;
        }));
        match.AddValueListener(handlers.back());
    }
    // The first calls carry the current content.
    auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < settle && MainThreadQueue::Main().Drain() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MainThreadQueue::Main().Drain();

    std::vector<double> latencies;
    std::int64_t value = 0;
    for (auto _ : state) {
        expected = ++value;
        heard = 0;
        auto start = std::chrono::steady_clock::now();
        auto write = app->GetDatabase().RootReference().UpdateChildrenAsync({ { "matches/m1/members/u1/deaths", value } });
        auto deadline = start + std::chrono::seconds(10);
        // The frame loop drains once per frame; here it drains as fast as it can, so
        // the figure is the library's share of the delay, not the frame rate's.
        while (heard < listenerCount && std::chrono::steady_clock::now() < deadline)
            MainThreadQueue::Main().Drain();
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (heard < listenerCount)
            state.SkipWithError("the listeners did not all hear the write");
        state.SetIterationTime(seconds);
        latencies.push_back(seconds);
        write.Wait();
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["p50_us"] = latencies[latencies.size() / 2] * 1e6;
        state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] * 1e6;
    }
    for (const auto& handler : handlers)
        match.RemoveValueListener(handler);
    BackendApp::DestroyAll();
    MainThreadQueue::Main().Drain();
    std::filesystem::remove_all(folder);
}
BENCHMARK(WriteToListenerLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

// One write of an object with many keys, from its text to its acknowledgement: the
// store's thread is held for this long, while every other read and write waits.
void WideWrite(benchmark::State& state)
{
    auto store = EmbeddedStore::Open(":memory:bench-wide");
    if (!store->WhenOpen().Wait(std::chrono::seconds(20))) {
        state.SkipWithError("the store did not open");
        return;
    }
    std::string text = "{";
    for (int i = 0; i < state.range(0); ++i)
        text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    for (auto _ : state) {
        auto written = store->Set("wide", text);
        if (!written.Wait(std::chrono::seconds(120)) || !written.IsCompletedSuccessfully()) {
            state.SkipWithError("the write failed");
            return;
        }
    }
}
BENCHMARK(WideWrite)->Arg(60000)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
