/*
 * Turns timeline events and pages into JSON. PageToJson writes the subjects as an object under
 * their keys and passes each event to EventToJson, which adds the common fields and then names the
 * generic numbers `a` and `b` according to the event's kind.
 */
#include "record/TimelineJson.h"

#include <nlohmann/json.hpp>

namespace Record {

// A Team event with a = 2 and b = 1 gains "team": 2 and "role": 1, while Left gains nothing. Text
// is written for chat alone.
Platform::Json EventToJson(const TimelineEvent& event)
{
    Platform::Json json { { "seq", event.sequence }, { "t", event.time }, { "kind", EventKindName(event.kind) } };
    if (!event.subject.empty())
        json["subject"] = event.subject;
    // For kinds whose two numbers go out unchanged; a position needs ToDegrees first.
    auto pair = [&](const char* a, const char* b) {
        json[a] = event.a;
        json[b] = event.b;
    };
    switch (event.kind) {
    case EventKind::Status:
        json["statusCode"] = event.a;
        break;
    case EventKind::Position:
        json["latitude"] = ToDegrees(event.a);
        json["longitude"] = ToDegrees(event.b);
        break;
    case EventKind::State:
        pair("status", "deaths");
        break;
    case EventKind::Team:
        pair("team", "role");
        break;
    case EventKind::Capture:
        pair("team", "previousTeam");
        break;
    case EventKind::Lives:
        pair("livesA", "livesB");
        break;
    case EventKind::Chat:
        json["team"] = event.a;
        json["message"] = event.text;
        break;
    case EventKind::Left:
        break;
    }
    return json;
}

Platform::Json PageToJson(const std::string& matchId, const TimelineFile::Page& page)
{
    Platform::Json subjects = Platform::Json::object();
    for (auto& subject : page.subjects) {
        Platform::Json entry { { "kind", subject.kind == SubjectKind::Zone ? "zone" : "member" }, { "name", subject.name } };
        // Only zones have a fixed place here; a member's positions arrive as events.
        if (subject.kind == SubjectKind::Zone) {
            entry["latitude"] = ToDegrees(subject.latitude);
            entry["longitude"] = ToDegrees(subject.longitude);
            entry["radius"] = subject.radius;
        }
        subjects[subject.key] = std::move(entry);
    }
    Platform::Json events = Platform::Json::array();
    for (auto& event : page.events)
        events.push_back(EventToJson(event));
    // "next" is an explicit null on the last page, so the field is present either way.
    return { { "match", matchId }, { "subjects", std::move(subjects) }, { "events", std::move(events) },
        { "next", page.next ? Platform::Json(*page.next) : Platform::Json(nullptr) } };
}

}
