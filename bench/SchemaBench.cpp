// Refreshing the live match from its snapshot, against parsing the same text: a
// match with 3,000 members, 100 zones and 100 waypoints (about 600 KB of JSON).
#include "backend/schema/Match.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/json/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using Platform::Json;

// Pushed-key-like ids: 20 characters that sort in creation order.
std::string KeyOf(const char* prefix, int index)
{
    // The zero padding makes text order equal number order: index 9 ends in 09 and sorts before
    // index 10, where plain "9" would sort after "10".
    char key[32];
    std::snprintf(key, sizeof key, "-N%s%014d", prefix, index);
    return key;
}

const std::string& MatchText()
{
    // Built once, on the first call, and kept until the program ends, so both benchmarks work on
    // the same text and later calls cost next to nothing.
    static const std::string text = [] {
        Json match = Json::object();
        match["name"] = "Benchmark match";
        match["statusCode"] = 1;
        match["startingLives"] = 300;
        match["livesA"] = 211;
        match["livesB"] = 187;
        match["maxHeals"] = 3;
        match["mapCenterLat"] = 51.5074;
        match["mapCenterLong"] = -0.1278;
        match["lastUpdate"] = 1700000000;
        match["healTime"] = 10;
        match["healDistance"] = 5;
        match["droneTime"] = 60;
        match["captureLeadTime"] = 30;
        Json& members = match["members"] = Json::object();
        for (int i = 0; i < 3000; ++i) {
            // The remainders spread the values over the members: member 4 gets role 0, team 1,
            // deaths 4 and status 0, and status runs through -1, 0 and 1.
            members[KeyOf("usr", i)] = Json { { "role", i % 4 }, { "team", 1 + i % 2 }, { "lastUpdate", 1700000000 + i },
                { "longitude", -0.1278 + i * 1e-5 }, { "latitude", 51.5074 + i * 1e-5 }, { "deaths", i % 7 },
                { "status", i % 3 - 1 }, { "healCount", i % 3 }, { "healStartTime", 1700000000 - i },
                { "name", "Player " + std::to_string(i) } };
        }
        Json& zones = match["zones"] = Json::object();
        for (int i = 0; i < 100; ++i) {
            zones[KeyOf("zon", i)] = Json { { "name", "Zone " + std::to_string(i) }, { "longitude", -0.13 + i * 1e-4 },
                { "latitude", 51.5 + i * 1e-4 }, { "type", i % 5 }, { "captureTime", 30 }, { "radius", 25.5 },
                { "lastUpdate", 1700000000 }, { "startTime", 1699999990 }, { "team", i % 3 }, { "previousTeam", 0 } };
        }
        Json& waypoints = match["waypoints"] = Json::object();
        for (int i = 0; i < 100; ++i) {
            waypoints[KeyOf("way", i)] = Json { { "name", "Waypoint " + std::to_string(i) }, { "type", i % 6 },
                { "userId", "admin" }, { "latitude", 51.51 + i * 1e-4 }, { "longitude", -0.12 + i * 1e-4 } };
        }
        return Platform::JsonWriter::Write(match);
    }();
    return text;
}

void OverwriteFromParsedSnapshot(benchmark::State& state)
{
    // Parsed outside the loop, so the time covers reading the finished tree into the match and not
    // the JSON parser.
    auto tree = std::make_shared<const Json>(Json::parse(MatchText()));
    Platform::DataSnapshot snapshot("-Nmatch", tree);
    // The same match is overwritten in every pass. From the second pass on it already holds all
    // its entries, as a live match does when it is refreshed.
    ZELK::Schema::Match match;
    match.id = "-Nmatch";
    for (auto _ : state) {
        match.OverwriteFromDataSnapshot(snapshot);
        benchmark::DoNotOptimize(match.members.Size());
    }
    // Turns an incomplete read into an error, since skipping entries would otherwise show up as a
    // better time.
    if (match.members.Size() != 3000 || match.zones.Size() != 100 || match.waypoints.Size() != 100)
        state.SkipWithError("the match was not read whole");
    // Counts the size of the JSON text although the loop reads the tree, which makes the rate
    // comparable with that of ParseMatchText.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MatchText().size()));
    state.counters["json_kb"] = static_cast<double>(MatchText().size()) / 1024.0;
}
BENCHMARK(OverwriteFromParsedSnapshot)->Unit(benchmark::kMicrosecond);

void ParseMatchText(benchmark::State& state)
{
    for (auto _ : state) {
        // The tree is destroyed at the end of each pass, so freeing it is part of the time.
        Json parsed = Json::parse(MatchText());
        benchmark::DoNotOptimize(parsed.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MatchText().size()));
    state.counters["json_kb"] = static_cast<double>(MatchText().size()) / 1024.0;
}
BENCHMARK(ParseMatchText)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
