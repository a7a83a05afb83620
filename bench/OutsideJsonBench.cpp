// Reading outside JSON: an object with many keys (where an ordered object's own
// parser is quadratic) and a ~600 KB record-like document.
#include "platform/json/OutsideJson.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The comma goes in front of each member but the first, so a count of 2 gives {"key0":0,"key1":1}
// and a count of 0 gives {}.
std::string ManyKeys(int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

std::string Members(int count)
{
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        text += (i ? ",\"-Nmember" : "\"-Nmember") + std::to_string(i)
            + R"(":{"name":"Player name","team":1,"role":2,"lives":3,"latitude":51.5074,"longitude":-0.1278,"ready":true})";
    }
    return text + "}";
}

void ParseManyKeys(benchmark::State& state)
{
    const std::string text = ManyKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = Platform::ParseOutsideJson(text);
        // Keeps the compiler from dropping a parse whose result nothing else uses.
        benchmark::DoNotOptimize(parsed.value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// The second size is eight times the first, so a parser that is linear in the keys takes about 8
// times as long and a quadratic one about 64 times.
BENCHMARK(ParseManyKeys)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);

void ParseMembers(benchmark::State& state)
{
    // Built before the loop, so only the parsing, and the freeing of each result, is timed.
    const std::string text = Members(3000);
    for (auto _ : state) {
        auto parsed = Platform::ParseOutsideJson(text);
        benchmark::DoNotOptimize(parsed.value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseMembers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
