#pragma once
// A measurement hook for load runs: when a trace file is open, the console writes
// one line per traced event, stamped with the monotonic clock (the same clock in
// every process of the machine), so that a program outside can match what it sent
// with when the console showed it. Lines:
//   F <nanoseconds> <frame nanoseconds>    a frame ended and took that long
//   P <nanoseconds> <member> <lon> <lat>   a member's marker moved there
//   R <nanoseconds> <user>                 a user's profile was asked for
// Main thread only. Without a file every call returns at once.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Platform {

class UpdateTrace {
public:
    // Opens (truncates) the file; false when it cannot be written.
    static bool Open(const std::string& file);
    static void Close();
    static bool Enabled() { return _file != nullptr; }

    static void Frame(std::int64_t frameNanoseconds);
    static void Position(std::string_view memberId, float longitude, float latitude);
    static void ProfileRead(std::string_view userId);

    // Nanoseconds of the monotonic clock.
    static std::int64_t Now();

private:
    static void Line(std::string_view text);

    static inline std::FILE* _file { nullptr };
};

}
