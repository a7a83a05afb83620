// What recording a running match costs the store's writes: one field second of
// 300 players (a position update each, all in flight at once, acknowledged after
// commit) with and without the recorder attached, and the bytes the timeline
// file takes per recorded position change.
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/backend/embedded/SqliteConnection.h"
#include "record/MatchRecorder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>

using namespace Platform;

namespace {
// Runs the same batches of player updates against a file-backed store twice, once plain and once
// with a recorder attached, so the difference between the two results is the cost of recording.
// FieldSecond does all the work: it sets up a temporary folder and the match, times the batches
// and, when recording, measures the timeline file before removing the folder.
constexpr int players = 300;

void FieldSecond(benchmark::State& state, bool recording)
{
    // The process id keeps runs at the same time apart.
    auto folder = std::filesystem::temp_directory_path() / ("quorvane-bench-" + std::to_string(::getpid()) + "-recording");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto storeFile = (folder / "store.sqlite").string();
    auto store = EmbeddedStore::Open(storeFile);
    if (!store->WhenOpen().Wait(std::chrono::seconds(20)) || !store->WhenOpen().IsCompletedSuccessfully()) {
        state.SkipWithError("the store did not open");
        return;
    }
    std::string error;
    auto timelines = std::make_shared<Record::TimelineFile>(Record::TimelineFile::BesideStore(storeFile), error);
    // The timeline file is opened in both cases; only the recorder differs. It is attached before
    // the match is written, so that write passes it too.
    if (recording)
        Record::MatchRecorder::AttachTo(*store, std::make_shared<Record::MatchRecorder>(timelines));
    std::string members;
    for (int i = 0; i < players; ++i)
        members += (i ? "," : "") + std::string("\"u") + std::to_string(i) + "\":{\"team\":" + std::to_string(1 + i % 2) + ",\"latitude\":46.5,\"longitude\":6.5}";
    store->Set("matches/m1", "{\"statusCode\":1,\"livesA\":9,\"livesB\":9,\"members\":{" + members + "}}").Wait(std::chrono::seconds(20));

    std::int64_t second = 0;
    for (auto _ : state) {
        ++second;
        std::vector<Task<>> writes;
        writes.reserve(players);
        for (int i = 0; i < players; ++i) {
            // Since 7 is no multiple of 13, every player moves each second: player 0 is offset by
            // 0.00007 in second 1 and 0.00001 in second 2. The six decimals of to_string keep
            // these steps.
            double step = 1e-5 * static_cast<double>((second * 7 + i) % 13);
            writes.push_back(store->UpdateJson("matches/m1/members/u" + std::to_string(i),
                "{\"latitude\":" + std::to_string(46.5 + step) + ",\"longitude\":" + std::to_string(6.5 - step) + ",\"lastUpdate\":" + std::to_string(second) + "}"));
        }
        // Waiting starts only after all 300 writes are issued, which keeps them in flight
        // together.
        for (auto& write : writes)
            write.Wait(std::chrono::seconds(20));
    }
    state.SetItemsProcessed(state.iterations() * players);
    if (recording) {
        // The observer is removed first so that no new events arrive, then the flush completes the
        // file before a second connection reads it.
        store->SetWriteObserver({});
        timelines->Flush();
        auto connection = SqliteConnection::Open(timelines->File(), error);
        std::string pages, pageSize, rows;
        // Moves the write-ahead log into the main file and drops free pages, so the page count
        // reflects the content.
        connection->Execute("PRAGMA wal_checkpoint(TRUNCATE); VACUUM;");
        connection->QueryText("PRAGMA page_count", pages);
        connection->QueryText("PRAGMA page_size", pageSize);
        connection->QueryText("SELECT count(*) FROM events WHERE kind = 2", rows);
        // The whole file is shared out over the positions: 1,000 pages of 4,096 bytes and 40,960
        // rows give 100. The minimum of 1 avoids dividing by zero.
        state.counters["bytes_per_position"] = std::stod(pages) * std::stod(pageSize) / std::max(1.0, std::stod(rows));
        state.counters["positions"] = std::stod(rows);
    }
    // Both handles are released before their files are deleted.
    store.reset();
    timelines.reset();
    std::filesystem::remove_all(folder);
}

void WithoutRecorder(benchmark::State& state) { FieldSecond(state, false); }
void WithRecorder(benchmark::State& state) { FieldSecond(state, true); }
}

BENCHMARK(WithoutRecorder)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(WithRecorder)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
