/*
 * Builds 20-character keys that grow from call to call, so that sorting them as text gives the
 * order they were made in. Next reads the clock, then works under the mutex on the last time and
 * the last twelve base-64 digits: a newer time draws fresh digits, any other counts the old ones
 * up. TimeOf turns the first eight characters back into milliseconds.
 */
#include "platform/backend/PushKeyGenerator.h"

#include <chrono>
#include <random>

namespace Platform {

PushKeyGenerator& PushKeyGenerator::Shared()
{
    static PushKeyGenerator generator;
    return generator;
}

std::string PushKeyGenerator::Next()
{
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return Next(now);
}

std::string PushKeyGenerator::Next(std::int64_t millisecondsSinceEpoch)
{
    std::lock_guard lock(_mutex);
    // A clock that steps back must not make keys go back: keep counting on the
    // last time instead.
    if (millisecondsSinceEpoch <= _lastTime) {
        millisecondsSinceEpoch = _lastTime;
        // Adds one as on an odometer whose digits run from 0 to 63: a tail of 5, 63 becomes 6, 0.
        int index = 11;
        while (index >= 0 && _lastRandom[index] == 63) {
            _lastRandom[index] = 0;
            --index;
        }
        if (index < 0) {
            // All 72 random bits were used up within one millisecond: move on to the
            // next millisecond, which keeps the order.
            ++millisecondsSinceEpoch;
        } else {
            ++_lastRandom[index];
        }
    } else {
        thread_local std::mt19937_64 random { std::random_device {}() };
        std::uniform_int_distribution<int> sextet(0, 63);
        for (auto& value : _lastRandom)
            value = static_cast<std::uint8_t>(sextet(random));
    }
    _lastTime = millisecondsSinceEpoch;

    std::string key(20, '-');
    auto time = static_cast<std::uint64_t>(millisecondsSinceEpoch);
    // Fills from the right: 65 gives "------00", since 65 % 64 and 65 / 64 are both 1, the
    // character '0'.
    for (int index = 7; index >= 0; --index) {
        key[index] = Alphabet[time % 64];
        time /= 64;
    }
    for (int index = 0; index < 12; ++index)
        key[8 + index] = Alphabet[_lastRandom[index]];
    return key;
}

std::optional<std::int64_t> PushKeyGenerator::TimeOf(std::string_view key)
{
    if (key.size() != 20)
        return std::nullopt;
    std::string_view alphabet(Alphabet);
    std::int64_t time = 0;
    // The random part is checked against the alphabet too, though it adds nothing to the time.
    for (std::size_t i = 0; i < key.size(); ++i) {
        auto digit = alphabet.find(key[i]);
        if (digit == std::string_view::npos)
            return std::nullopt;
        if (i < 8)
            time = time * 64 + static_cast<std::int64_t>(digit);
    }
    return time;
}

}
