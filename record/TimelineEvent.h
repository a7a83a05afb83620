#pragma once
// One recorded change of a match. Coordinates are kept as integers of 1e-7 degree,
// times as the server's clock in milliseconds since the epoch.
#include <cstdint>
#include <string>
#include <vector>

namespace Record {

enum class EventKind : std::int32_t {
    Status = 1, // a = the match's statusCode
    Position = 2, // subject a member; a = latitude, b = longitude (1e-7 degree)
    State = 3, // subject a member; a = status, b = deaths
    Team = 4, // subject a member; a = team, b = role
    Capture = 5, // subject a zone; a = team (capture code), b = previousTeam
    Lives = 6, // a = livesA, b = livesB
    Chat = 7, // subject the sender; a = the channel's team, text the message
    Left = 8, // subject a member who left the match
};

const char* EventKindName(EventKind kind);

enum class SubjectKind : std::int32_t { Member = 0,
    Zone = 1 };

// What an event is about: a member or a zone, first seen with these details.
struct Subject {
    SubjectKind kind { SubjectKind::Member };
    std::string key;
    std::string name;
    std::int64_t latitude { 0 };
    std::int64_t longitude { 0 };
    double radius { 0 };
};

struct TimelineEvent {
    std::int64_t sequence { 0 };
    std::int64_t time { 0 };
    EventKind kind { EventKind::Status };
    // The member's or zone's key; empty for events of the whole match.
    std::string subject;
    std::int64_t a { 0 };
    std::int64_t b { 0 };
    std::string text;
};

// A match's recording as read back: its subjects and events in the order they
// happened.
struct Recording {
    std::string matchId;
    std::vector<Subject> subjects;
    std::vector<TimelineEvent> events;
};

constexpr double CoordinateScale = 1e7;
inline std::int64_t ToFixed(double degrees) { return static_cast<std::int64_t>(degrees * CoordinateScale + (degrees < 0 ? -0.5 : 0.5)); }
inline double ToDegrees(std::int64_t fixed) { return static_cast<double>(fixed) / CoordinateScale; }

}
