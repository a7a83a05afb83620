#pragma once
// A timeline as JSON, the same for the server's timeline endpoint and the admin
// tool: {"match", "subjects": {key: {"kind", "name", ...}}, "events": [...],
// "next"}. Each event has "seq", "t" (ms since the epoch), "kind", "subject" when
// it is about a member or zone, and the fields of its kind.
#include "platform/json/Json.h"
#include "record/TimelineFile.h"

namespace Record {

Platform::Json EventToJson(const TimelineEvent& event);
Platform::Json PageToJson(const std::string& matchId, const TimelineFile::Page& page);

}
