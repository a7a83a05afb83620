/*
 * Defines the templates that the header only declares and instantiates them for a fixed list of
 * record types, which lets callers link without including RecordSerializer. The bodies hand their
 * argument straight to RecordSerializer; FromSnapshot alone adds a step, since a snapshot may hold
 * no value. Using one of these functions with a type that is not in the list at the end compiles
 * but does not link.
 */
#include "backend/schema/RecordJson.h"

#include "backend/schema/MapCoordinates.h"
#include "backend/schema/Match.h"
#include "backend/schema/Message.h"
#include "backend/schema/Notification.h"
#include "backend/schema/User.h"
#include "backend/schema/Zone.h"
#include "platform/backend/DataSnapshot.h"
#include "platform/json/RecordSerializer.h"

namespace ZELK::Schema {

using Platform::RecordSerializer;

template <Platform::JsonRecord Record>
Platform::Json ToJson(const Record& record)
{
    return RecordSerializer::ToJson(record);
}

template <Platform::JsonRecord Record>
std::string ToJsonText(const Record& record)
{
    return RecordSerializer::ToJsonText(record);
}

template <Platform::JsonRecord Record>
std::optional<Record> FromJson(const Platform::Json& value)
{
    return RecordSerializer::FromJson<Record>(value);
}

template <Platform::JsonRecord Record>
std::optional<Record> FromJsonText(std::string_view text)
{
    return RecordSerializer::FromJsonText<Record>(text);
}

template <Platform::JsonRecord Record>
std::optional<Record> FromSnapshot(const Platform::DataSnapshot& snapshot)
{
    const Platform::Json* value = snapshot.Value();
    // Value() is a pointer and is null for a node without a value; the caller then gets no record
    // rather than one filled with defaults.
    if (!value)
        return std::nullopt;
    return RecordSerializer::FromJson<Record>(*value);
}

template <Platform::JsonRecord Record>
bool Overwrite(Record& record, const Platform::Json& value)
{
    return RecordSerializer::Overwrite(record, value);
}

// The definitions are visible only here, so a function added above also needs its own line in this
// macro.
#define QUORVANE_SCHEMA_RECORD_JSON(Record)                                             \
    template Platform::Json ToJson<Record>(const Record&);                              \
    template std::string ToJsonText<Record>(const Record&);                             \
    template std::optional<Record> FromJson<Record>(const Platform::Json&);             \
    template std::optional<Record> FromJsonText<Record>(std::string_view);              \
    template std::optional<Record> FromSnapshot<Record>(const Platform::DataSnapshot&); \
    template bool Overwrite<Record>(Record&, const Platform::Json&);

// The records nested in Match need lines of their own, because instantiating for Match does not
// cover them.
QUORVANE_SCHEMA_RECORD_JSON(Match)
QUORVANE_SCHEMA_RECORD_JSON(Match::MatchUser)
QUORVANE_SCHEMA_RECORD_JSON(Match::MatchZone)
QUORVANE_SCHEMA_RECORD_JSON(Match::MatchWaypoint)
QUORVANE_SCHEMA_RECORD_JSON(User)
QUORVANE_SCHEMA_RECORD_JSON(Zone)
QUORVANE_SCHEMA_RECORD_JSON(Message)
QUORVANE_SCHEMA_RECORD_JSON(Notification)
QUORVANE_SCHEMA_RECORD_JSON(MapCoordinates)

}
