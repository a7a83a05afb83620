// Costs of a REST stream as a match grows: on its own thread, reading one position
// change from the event stream and applying it to the streamed copy; on the main
// thread, building a listener's snapshot from the copy (once a frame at most); and
// the first put that brings the whole match.
#include "platform/backend/rest/EventStreamParser.h"
#include "platform/backend/rest/RestJson.h"
#include "platform/backend/rest/StreamedCopy.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace Platform;

namespace {
std::string MatchText(int members)
{
    Json match = Json::object();
    match["name"] = "North field";
    match["statusCode"] = 1;
    // The reference points into match, and no further key is added to match itself while it is in
    // use.
    Json& memberNodes = match["members"] = Json::object();
    for (int i = 0; i < members; ++i)
        memberNodes["user" + std::to_string(i)] = { { "team", 1 + i % 2 }, { "role", 0 }, { "status", 0 }, { "latitude", 47.25 }, { "longitude", 8.5 }, { "lastUpdate", 1700000000 } };
    return match.dump();
}

// The empty line ends the event. The data has to stay on one line, which holds for MatchText
// because dump() without an indent writes no line breaks.
std::string EventText(const std::string& name, const std::string& data) { return "event: " + name + "\ndata: " + data + "\n\n"; }

void Apply(EventStreamParser& parser, StreamedCopy& copy, const std::string& text)
{
    std::vector<ServerEvent> events;
    parser.Feed(text, events);
    for (auto& event : events) {
        auto data = RestJson::Parse(event.data);
        std::vector<std::string> changed;
        auto problem = event.name == "put" ? copy.ApplyPut(std::move(*data), changed) : copy.ApplyPatch(std::move(*data), changed);
        benchmark::DoNotOptimize(problem);
    }
}

void OnePositionChange(benchmark::State& state)
{
    auto members = static_cast<int>(state.range(0));
    EventStreamParser parser;
    StreamedCopy copy("matches/m1", {});
    Apply(parser, copy, EventText("put", R"({"path":"/","data":)" + MatchText(members) + "}"));
    int step = 0;
    for (auto _ : state) {
        auto member = "user" + std::to_string(step++ % members);
        Apply(parser, copy, EventText("patch", R"({"path":"/members/)" + member + R"(","data":{"latitude":47.26,"longitude":8.51,"lastUpdate":1700000001}})"));
    }
    state.counters["members"] = members;
}
BENCHMARK(OnePositionChange)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void SnapshotOfTheWholeMatch(benchmark::State& state)
{
    auto members = static_cast<int>(state.range(0));
    EventStreamParser parser;
    StreamedCopy copy("matches/m1", {});
    Apply(parser, copy, EventText("put", R"({"path":"/","data":)" + MatchText(members) + "}"));
    for (auto _ : state)
        benchmark::DoNotOptimize(copy.Window()->Build());
    state.counters["members"] = members;
}
BENCHMARK(SnapshotOfTheWholeMatch)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void FirstPutOfTheWholeMatch(benchmark::State& state)
{
    auto members = static_cast<int>(state.range(0));
    auto text = EventText("put", R"({"path":"/","data":)" + MatchText(members) + "}");
    for (auto _ : state) {
        EventStreamParser parser;
        StreamedCopy copy("matches/m1", {});
        Apply(parser, copy, text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FirstPutOfTheWholeMatch)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
