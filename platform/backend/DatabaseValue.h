#pragma once
// One scalar value of the realtime tree as written by multi-path updates and used
// as a query bound: null, bool, 32- or 64-bit integer, 32- or 64-bit float, or text;
// or, for writes only, an increment the store adds to the number it holds there at
// the moment of the write ({".sv":{"increment":n}}), so that writers who change one
// count at the same time never lose each other's change.
//
// Construction is explicit per kind so that a literal never lands in the wrong
// alternative (a `const char*` is text, never bool). Floats are written as the
// shortest decimal text that reads back as the same value of their own width, so
// 14.55f is stored as 14.55.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

class DatabaseValue {
public:
    struct ServerIncrement {
        std::int64_t by { 0 };
        bool operator==(const ServerIncrement&) const = default;
    };
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string, ServerIncrement>;

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) { }
    DatabaseValue(bool value)
        : _value(value) { }
    DatabaseValue(std::int32_t value)
        : _value(value) { }
    DatabaseValue(std::int64_t value)
        : _value(value) { }
    // Other integer types (long long, size_t, short, …) are stored as 64-bit integers.
    template <class Integer>
    requires(std::is_integral_v<Integer> && !std::is_same_v<Integer, bool> && !std::is_same_v<Integer, char> && !std::is_same_v<Integer, std::int32_t> && !std::is_same_v<Integer, std::int64_t>)
        DatabaseValue(Integer value)
        : _value(static_cast<std::int64_t>(value)) { }
    DatabaseValue(float value)
        : _value(value) { }
    DatabaseValue(double value)
        : _value(value) { }
    DatabaseValue(const char* value)
        : _value(std::string(value ? value : "")) { }
    DatabaseValue(std::string value)
        : _value(std::move(value)) { }
    DatabaseValue(std::string_view value)
        : _value(std::string(value)) { }

    static DatabaseValue Null() { return {}; }
    // What the store holds at the location plus `by` (`by` alone when it holds no
    // number there).
    static DatabaseValue Increment(std::int64_t by)
    {
        DatabaseValue value;
        value._value = ServerIncrement { by };
        return value;
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(_value); }
    const Storage& Value() const { return _value; }

    // The value as JSON text: null, true, 12, 14.55, "text" (quoted and escaped),
    // {".sv":{"increment":-1}}.
    std::string ToJsonText() const;

    bool operator==(const DatabaseValue&) const = default;

private:
    Storage _value;
};

// A multi-path update: relative paths ("matches/m1/statusCode") and the value for
// each, sent in this order. A null value removes the location.
using DatabaseUpdate = std::vector<std::pair<std::string, DatabaseValue>>;

}
