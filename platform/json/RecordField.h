#pragma once
// The stored fields of a plain record, declared once beside the record.
//
// A record that is written to and read from JSON has a static constexpr member
// function JsonFields() returning RecordFields: the record's name (for log lines)
// and one RecordField per stored field, in declaration order. Fields left out of
// the table (ids filled from node keys, maps filled from child nodes, fields for a
// screen's own use) are neither written nor read.
//
//     static constexpr auto JsonFields()
//     {
//         return Platform::RecordFields("MapCoordinates",
//             QUORVANE_RECORD_FIELD(MapCoordinates, longitude),
//             QUORVANE_RECORD_FIELD(MapCoordinates, latitude));
//     }
//
// Supported field types: std::string, std::int32_t, std::int64_t, float, bool, and
// enumerations whose underlying type is std::int32_t. RecordSerializer (a heavier
// header, for .cpp files) does the writing and reading.
#include <concepts>
#include <string_view>
#include <tuple>

namespace Platform {

template <class Record, class Value>
struct RecordField {
    std::string_view name;
    Value Record::*member;
};

template <class Record, class Value>
RecordField(std::string_view, Value Record::*) -> RecordField<Record, Value>;

template <class... Fields>
struct RecordFields {
    constexpr explicit RecordFields(std::string_view recordName, Fields... fieldList)
        : name(recordName)
        , fields(fieldList...)
    {
    }

    std::string_view name;
    std::tuple<Fields...> fields;
};

template <class Record>
concept JsonRecord = requires
{
    Record::JsonFields();
};

}

#define QUORVANE_RECORD_FIELD(Record, field) \
    ::Platform::RecordField { #field, &Record::field }
