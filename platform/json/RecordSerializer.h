#pragma once
// Writes plain records as JSON and reads them back (see RecordField.h for how a
// record declares its stored fields).
//
// Writing gives one object with the stored fields under their names in declaration
// order; text fields are strings (an absent text is ""), integers are integers,
// floats are numbers that print in their shortest form, bools are true or false.
//
// Reading matches object keys to field names and ignores other keys. A missing key
// (or a null value, which the tree never stores) leaves the field as it is: at its
// default for a new record, unchanged when an existing record is overwritten. A
// value of the wrong type or out of the field's range (a string for an integer,
// 3000000000 for an int32, an object for a text) leaves that field as it is, logs a
// warning naming the field, and the rest of the record is still read. A value that
// is null gives no record (FromJson) or changes nothing (Overwrite); a value that is
// not an object does the same and logs a warning.
//
// This header includes <nlohmann/json.hpp>: include it in .cpp files only.
#include "platform/core/Log.h"
#include "platform/json/FloatText.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/OutsideJson.h"
#include "platform/json/RecordField.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Platform {

class RecordSerializer {
public:
    template <JsonRecord Record>
    static Json ToJson(const Record& record)
    {
        Json object = Json::object();
        auto& entries = object.get_ref<Json::object_t&>();
        std::apply([&](const auto&... field) { (entries.emplace_back(std::string(field.name), ToValue(record.*field.member)), ...); },
            Record::JsonFields().fields);
        return object;
    }

    template <JsonRecord Record>
    static std::string ToJsonText(const Record& record) { return JsonWriter::Write(ToJson(record)); }

    // Overwrites the fields of record from value; false when value is not an object
    // (nothing is changed then).
    template <JsonRecord Record>
    static bool Overwrite(Record& record, const Json& value)
    {
        constexpr auto recordName = Record::JsonFields().name;
        if (value.is_null())
            return false;
        if (!value.is_object()) {
            WarnNotObject(recordName, value);
            return false;
        }
        const auto& table = FieldTable<Record>::entries;
        std::size_t next = 0;
        for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
            // Nodes usually list their keys in the record's order, so the field after
            // the last one read is tried first.
            std::size_t index = next < table.size() && SameName(table[next].name, key) ? next : FindField(table, key);
            if (index == table.size())
                continue;
            next = index + 1;
            if (item.is_null())
                continue;
            if (!table[index].read(record, item))
                WarnWrongValue(recordName, table[index].name, table[index].expected, item);
        }
        return true;
    }

    template <JsonRecord Record>
    static std::optional<Record> FromJson(const Json& value)
    {
        Record record {};
        if (!Overwrite(record, value))
            return std::nullopt;
        return record;
    }

    // No record for an empty text (a node that does not exist) or text that is not
    // JSON (logged as a warning). The text is read as outside input (see OutsideJson.h).
    template <JsonRecord Record>
    static std::optional<Record> FromJsonText(std::string_view text)
    {
        if (text.empty())
            return std::nullopt;
        auto parsed = ParseOutsideJson(text);
        if (!parsed) {
            Log::Warning(std::string(Record::JsonFields().name) + ": the text is not JSON (" + parsed.error->Describe() + ")");
            return std::nullopt;
        }
        return FromJson<Record>(parsed.value);
    }

    // The JSON form of one stored value, also for the values of multi-path updates.
    static Json ToValue(const std::string& value) { return value; }
    static Json ToValue(std::int32_t value) { return value; }
    static Json ToValue(std::int64_t value) { return value; }
    static Json ToValue(float value) { return FloatText::ToJsonNumber(value); }
    static Json ToValue(bool value) { return value; }
    template <class Enum>
    requires std::is_enum_v<Enum>
    static Json ToValue(Enum value)
    {
        static_assert(std::is_same_v<std::underlying_type_t<Enum>, std::int32_t>, "stored enumerations are int32");
        return static_cast<std::int32_t>(value);
    }

    // Reads one stored value; false (and target unchanged) when the JSON value has
    // another type or does not fit.
    static bool FromValue(const Json& value, std::string& target);
    static bool FromValue(const Json& value, std::int32_t& target);
    static bool FromValue(const Json& value, std::int64_t& target);
    static bool FromValue(const Json& value, float& target);
    static bool FromValue(const Json& value, bool& target);
    template <class Enum>
    requires std::is_enum_v<Enum>
    static bool FromValue(const Json& value, Enum& target)
    {
        std::int32_t number = 0;
        if (!FromValue(value, number))
            return false;
        target = static_cast<Enum>(number);
        return true;
    }

private:
    template <class Record>
    struct FieldEntry {
        std::string_view name;
        std::string_view expected;
        bool (*read)(Record&, const Json&);
    };

    template <class Value>
    static constexpr std::string_view ExpectedName()
    {
        if constexpr (std::is_same_v<Value, std::string>)
            return "a text";
        else if constexpr (std::is_same_v<Value, bool>)
            return "true or false";
        else if constexpr (std::is_same_v<Value, float>)
            return "a single-precision number";
        else if constexpr (std::is_same_v<Value, std::int64_t>)
            return "a 64-bit integer";
        else
            return "a 32-bit integer";
    }

    template <class Record, std::size_t Index>
    static bool ReadField(Record& record, const Json& value)
    {
        constexpr auto field = std::get<Index>(Record::JsonFields().fields);
        return FromValue(value, record.*(field.member));
    }

    template <class Record, std::size_t... Index>
    static constexpr auto MakeFieldTable(std::index_sequence<Index...>)
    {
        constexpr auto fields = Record::JsonFields().fields;
        return std::array<FieldEntry<Record>, sizeof...(Index)> { FieldEntry<Record> {
            std::get<Index>(fields).name,
            ExpectedName<std::remove_cvref_t<decltype(std::declval<Record&>().*(std::get<Index>(fields).member))>>(),
            &ReadField<Record, Index> }... };
    }

    template <class Record>
    struct FieldTable {
        static constexpr std::size_t count = std::tuple_size_v<decltype(Record::JsonFields().fields)>;
        static constexpr auto entries = MakeFieldTable<Record>(std::make_index_sequence<count>());
    };

    // Most keys differ from a field name in length or first letter, which saves the
    // call to memcmp.
    static bool SameName(std::string_view name, std::string_view key)
    {
        return name.size() == key.size() && (name.empty() || (name[0] == key[0] && name == key));
    }

    template <class Table>
    static std::size_t FindField(const Table& table, std::string_view key)
    {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (SameName(table[i].name, key))
                return i;
        }
        return table.size();
    }

    static void WarnNotObject(std::string_view recordName, const Json& value);
    static void WarnWrongValue(std::string_view recordName, std::string_view field, std::string_view expected, const Json& value);
};

}
