/*
 * Converts single JSON values to the field types of a record and words the warnings for values
 * that do not fit. The templates in the header find the field and call a FromValue overload: true
 * means the target was assigned, false that it was left untouched, after which the header logs
 * through WarnWrongValue. Both integer overloads share ReadInteger and differ only in the range
 * they accept.
 */
#include "platform/json/RecordSerializer.h"

#include <cmath>
#include <limits>

namespace Platform {

namespace {

// What a wrong value was, for the warning: numbers and booleans are shown, other
// values only by kind (a stray object could be large).
std::string Describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return "a text";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
    case Json::value_t::boolean:
        return JsonWriter::Write(value);
    default:
        return "null";
    }
}

// An integer held by value within [minimum, maximum]; doubles count when they have
// no fraction (other writers of the tree may send 3.0 for 3).
template <class Integer>
bool ReadInteger(const Json& value, Integer& target)
{
    constexpr auto minimum = std::numeric_limits<Integer>::min();
    constexpr auto maximum = std::numeric_limits<Integer>::max();
    // The library's parser stores non-negative integers as unsigned and negative ones as signed,
    // so both kinds have to be accepted for the same field.
    switch (value.type()) {
    case Json::value_t::number_integer: {
        auto number = *value.get_ptr<const Json::number_integer_t*>();
        if (number < static_cast<std::int64_t>(minimum) || number > static_cast<std::int64_t>(maximum))
            return false;
        target = static_cast<Integer>(number);
        return true;
    }
    case Json::value_t::number_unsigned: {
        auto number = *value.get_ptr<const Json::number_unsigned_t*>();
        // The maximum is positive, so the cast keeps its value and the comparison stays unsigned.
        if (number > static_cast<std::uint64_t>(maximum))
            return false;
        target = static_cast<Integer>(number);
        return true;
    }
    case Json::value_t::number_float: {
        double number = *value.get_ptr<const Json::number_float_t*>();
        // The range is [minimum, -minimum): both ends are powers of two and exact as
        // doubles, whereas the maximum of int64 is not.
        constexpr double lower = static_cast<double>(minimum);
        // Checked before the cast, which is undefined for a double outside the target's range. For
        // int32, 3.0 and 2147483647.0 pass, while 3.5, 2147483648.0 and NaN are refused.
        if (!std::isfinite(number) || std::trunc(number) != number || number < lower || number >= -lower)
            return false;
        target = static_cast<Integer>(number);
        return true;
    }
    default:
        return false;
    }
}

}

bool RecordSerializer::FromValue(const Json& value, std::string& target)
{
    if (!value.is_string())
        return false;
    target = value.get_ref<const std::string&>();
    return true;
}

bool RecordSerializer::FromValue(const Json& value, std::int32_t& target) { return ReadInteger(value, target); }

bool RecordSerializer::FromValue(const Json& value, std::int64_t& target) { return ReadInteger(value, target); }

bool RecordSerializer::FromValue(const Json& value, float& target)
{
    // Stays empty for a value that is not a number and for a double beyond the float range, so
    // both fail at the single test below.
    std::optional<float> number;
    switch (value.type()) {
    case Json::value_t::number_float:
        number = FloatText::FromJsonNumber(*value.get_ptr<const Json::number_float_t*>());
        break;
    case Json::value_t::number_integer:
        // Any 64-bit integer lies within the float range, so no check is needed, but large ones
        // are rounded: 16777217 becomes 16777216.
        number = static_cast<float>(*value.get_ptr<const Json::number_integer_t*>());
        break;
    case Json::value_t::number_unsigned:
        number = static_cast<float>(*value.get_ptr<const Json::number_unsigned_t*>());
        break;
    default:
        break;
    }
    if (!number)
        return false;
    target = *number;
    return true;
}

bool RecordSerializer::FromValue(const Json& value, bool& target)
{
    // Numbers are not taken as booleans: 0 and 1 are refused.
    if (!value.is_boolean())
        return false;
    target = *value.get_ptr<const Json::boolean_t*>();
    return true;
}

void RecordSerializer::WarnNotObject(std::string_view recordName, const Json& value)
{
    Log::Warning(std::string(recordName) + ": expected an object, found " + Describe(value) + "; nothing was read");
}

void RecordSerializer::WarnWrongValue(std::string_view recordName, std::string_view field, std::string_view expected, const Json& value)
{
    // For a 32-bit field count of a record named Place this gives "Place.count: expected a 32-bit
    // integer, found 3000000000; the field keeps its value".
    Log::Warning(std::string(recordName) + "." + std::string(field) + ": expected " + std::string(expected) + ", found "
        + Describe(value) + "; the field keeps its value");
}

}
