// Drawing a join code: encoding a 100-byte payload and filling its texture.
#include "screens/matches/QRCodeUtilities.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void GenerateQRCode(benchmark::State& state)
{
    std::string payload = "[ZELK]{\"name\":\"Spring Cup at the Old Quarry\",\"id\":\"-NxY3kQ9pLmZ0aBcDeFg\",\"team\":1}";
    // Pads with spaces or cuts to exactly 100 bytes, so editing the text above does not change the
    // amount encoded.
    payload.resize(100, ' ');
    int size = 0;
    for (auto _ : state) {
        auto texture = ZELK::QRCodeUtilities::GenerateQRCode(payload, 2);
        // A null texture gives 0, which the check after the loop reports as an error instead of a
        // time.
        size = texture ? texture->Width() : 0;
        benchmark::DoNotOptimize(texture);
    }
    if (size == 0)
        state.SkipWithError("no code");
    state.counters["pixels_per_side"] = size;
}
BENCHMARK(GenerateQRCode)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
