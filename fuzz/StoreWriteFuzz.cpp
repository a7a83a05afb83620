// The embedded store's write path. The first byte picks the kind of write, the
// text up to the first newline is the path and the rest the value: a set of JSON
// text, a JSON multi-path update, or an update of one text value. Every write must
// end (refused or done), and what the store then holds must read and write back.
#include "platform/backend/embedded/EmbeddedStore.h"
#include "platform/core/Log.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace std::chrono_literals;
    static auto store = [] {
        auto opened = Platform::EmbeddedStore::Open(":memory:fuzz");
        opened->WhenOpen().Wait(60s);
        return opened;
    }();
    if (size == 0)
        return 0;
    Platform::LogCapture quiet;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto newline = input.find('\n');
    std::string path(input.substr(0, newline));
    std::string value(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
    Platform::Task<> write;
    switch (data[0] % 3) {
    case 0:
        write = store->Set(path, value);
        break;
    case 1:
        write = store->UpdateJson(path, value);
        break;
    default:
        write = store->Update(path, { { "name", value } });
        break;
    }
    if (!write.Wait(60s))
        std::abort();
    auto read = store->Get(path, {});
    if (!read.Wait(60s))
        std::abort();
    if (read.IsCompletedSuccessfully())
        read.Result().GetRawJsonValue();
    // Each input starts from an empty tree.
    if (!store->Set("", "").Wait(60s))
        std::abort();
    return 0;
}
