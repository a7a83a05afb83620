#pragma once
// The ordering rules of the realtime tree, shared by the transports so that every
// snapshot lists children the same way.
//
// The SDKs' order, so that a players' app, the console and every transport list
// children alike. Texts compare by UTF-16 code units, as the SDKs' strings do.
// By key: keys that read as 32-bit integers (an optional "-", then digits, leading
// zeros allowed: "007" is 7, "-0" is 0) first, numerically, of equal numbers the
// shorter key first; then the rest as texts. By a child or by value: absent (null)
// first, then false, true, numbers ascending, texts, objects; ties by key.
#include "platform/backend/QueryParams.h"
#include "platform/json/Json.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class QueryOrdering {
public:
    static std::optional<std::int32_t> IntegerKey(std::string_view key);
    static int CompareTexts(std::string_view a, std::string_view b);
    static int CompareKeys(std::string_view a, std::string_view b);
    static bool KeyLess(std::string_view a, std::string_view b) { return CompareKeys(a, b) < 0; }
    // nullptr stands for an absent value.
    static int CompareValues(const Json* a, const Json* b);

    // Why the query cannot be run; empty when it can.
    static std::string Validate(const QueryParams& params);
    // A bound as a JSON value (floats as the double they read back as).
    static Json BoundValue(const DatabaseValue& value);
    // The value a child is ordered by (nullptr when absent).
    static const Json* OrderValue(const Json& child, const QueryParams& params);

    // The window of a location's value: for a default query the value itself with
    // object children by key; otherwise the children inside the bounds and limit in
    // the query's order (an object), or nullptr when nothing is left.
    static std::shared_ptr<const Json> Apply(const Json* node, const QueryParams& params);
    // The value with every object's children ordered by key, all the way down.
    static Json SortedByKey(const Json& value);
    // Appends a child to an object without the linear search for an existing key
    // that Json's own insertion makes; the caller guarantees the key is new.
    static void AppendChild(Json& object, std::string key, Json value);
};

}
