/*
 * Turns a stored value into JSON text by visiting its variant, with one overload for each kind so
 * that none is converted to another.
 */
#include "platform/backend/DatabaseValue.h"

#include "platform/json/FloatText.h"
#include "platform/json/JsonWriter.h"

namespace Platform {

std::string DatabaseValue::ToJsonText() const
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool value) const { return value ? "true" : "false"; }
        std::string operator()(std::int32_t value) const { return std::to_string(value); }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        // JSON has no infinities or NaN; they are written as null, as the hosted
        // service stores them.
        std::string operator()(float value) const { return FloatText::Shortest(value); }
        // Kept apart from float so that each is shortened at its own width: widened to double,
        // 0.1f would print as 0.10000000149011612.
        std::string operator()(double value) const { return FloatText::Shortest(value); }
        std::string operator()(const std::string& value) const { return JsonWriter::Quoted(value); }
        // The two braces after the number close both objects: 5 gives {".sv":{"increment":5}}.
        std::string operator()(ServerIncrement value) const { return R"({".sv":{"increment":)" + std::to_string(value.by) + "}}"; }
    };
    return std::visit(Visitor {}, _value);
}

}
