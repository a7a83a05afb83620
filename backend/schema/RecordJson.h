#pragma once
// The JSON form of the schema records, for code that does not include the JSON
// library: every record of this folder is instantiated in RecordJson.cpp.
//
//     std::string text = ToJsonText(zone);          // what "set JSON" stores
//     std::optional<User> user = FromSnapshot<User>(snapshot);
//
// The rules are RecordSerializer's: stored fields by name in declaration order;
// reading ignores unknown keys, keeps fields whose key is missing, and keeps (with a
// warning) fields whose value has the wrong type. A node that does not exist gives
// no record and overwrites nothing.
#include "platform/json/Json.h"
#include "platform/json/RecordField.h"

#include <optional>
#include <string>
#include <string_view>

namespace Platform {
class DataSnapshot;
}

namespace ZELK::Schema {

template <Platform::JsonRecord Record>
Platform::Json ToJson(const Record& record);

template <Platform::JsonRecord Record>
std::string ToJsonText(const Record& record);

template <Platform::JsonRecord Record>
std::optional<Record> FromJson(const Platform::Json& value);

template <Platform::JsonRecord Record>
std::optional<Record> FromJsonText(std::string_view text);

template <Platform::JsonRecord Record>
std::optional<Record> FromSnapshot(const Platform::DataSnapshot& snapshot);

// False when value is no object (the record is then unchanged).
template <Platform::JsonRecord Record>
bool Overwrite(Record& record, const Platform::Json& value);

}
