// Outside JSON: whatever is accepted must write back as text that reads as an equal
// value (numbers compare by value: -0.0 writes as -0 and reads back as the integer
// 0), and whatever is refused must say where within the text.
#include "platform/json/JsonWriter.h"
#include "platform/json/OutsideJson.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = Platform::ParseOutsideJson(text);
    if (!parsed) {
        if (parsed.error->offset > size || parsed.error->reason.empty())
            std::abort();
        return 0;
    }
    std::string written = Platform::JsonWriter::Write(parsed.value);
    auto again = Platform::ParseOutsideJson(written);
    if (!again || again.value != parsed.value) {
        std::fprintf(stderr, "the written text does not read back: %s\n", written.c_str());
        std::abort();
    }
    return 0;
}
