#pragma once
// Push keys: 20 characters, 8 of time (milliseconds since 1970, most significant
// first) and 12 random, from the 64-character alphabet
// "-0-9A-Z_a-z" in ASCII order. A key made in the same millisecond as the previous
// one reuses the previous random part plus one, so one generator's keys always
// increase. Safe to use from any thread.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class PushKeyGenerator {
public:
    // The generator of the process; DatabaseReference::Push uses it.
    static PushKeyGenerator& Shared();

    std::string Next();
    // For tests: a key for a given time.
    std::string Next(std::int64_t millisecondsSinceEpoch);

    // The creation time a key carries in its first 8 characters, in milliseconds
    // since 1970; nothing when the key is not a push key.
    static std::optional<std::int64_t> TimeOf(std::string_view key);

    static constexpr const char* Alphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

private:
    std::mutex _mutex;
    std::int64_t _lastTime { -1 };
    std::array<std::uint8_t, 12> _lastRandom {};
};

}
