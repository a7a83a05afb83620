/*
 * Brings JSON into the form the tree stores and back. Normalize rewrites a value in place: arrays
 * become objects keyed by index, nulls and the objects they leave empty vanish, and keys, texts
 * and depth are checked. MakeArrays goes the other way for objects whose keys look like indices,
 * and ContainsArrays tells beforehand whether it would change anything.
 */
#include "platform/backend/TreeValue.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/core/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace Platform {
namespace {
// Works from the top down and drops empties on the way back up. Children keep their incoming
// order; sorting is left to QueryOrdering. After an error the value is partly moved out and must
// not be used.
std::optional<DatabaseError> NormalizeNode(Json& value, int depth)
{
    // The nulls go in the object pass below, so ["a", null, "c"] ends as keys "0" and "2".
    if (value.is_array()) {
        Json object = Json::object();
        for (std::size_t i = 0; i < value.size(); ++i)
            QueryOrdering::AppendChild(object, std::to_string(i), std::move(value[i]));
        value = std::move(object);
    }
    if (value.is_object()) {
        // An empty object passes at the limit because it turns into null.
        if (depth + 1 > DatabasePath::MaxDepth && !value.empty())
            return DatabaseError { DatabaseError::InvalidPath, "The value is nested deeper than 31 levels." };
        Json kept = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (auto error = DatabasePath::KeyError(it.key()); !error.empty())
                return DatabaseError { DatabaseError::InvalidPath, error };
            Json child = std::move(it.value());
            if (auto error = NormalizeNode(child, depth + 1))
                return error;
            if (!child.is_null())
                QueryOrdering::AppendChild(kept, it.key(), std::move(child));
        }
        value = kept.empty() ? Json(nullptr) : std::move(kept);
        return std::nullopt;
    }
    if (value.is_string()) {
        if (auto error = TreeValue::TextError(value.get_ref<const std::string&>()))
            return error;
    }
    // Whole numbers that fit become signed 64-bit; larger ones become doubles and may lose their
    // last digits.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        value = static_cast<std::int64_t>(value.get<std::uint64_t>());
    else if (value.is_number_unsigned())
        value = static_cast<double>(value.get<std::uint64_t>());
    if (value.is_binary() || value.is_discarded())
        return DatabaseError { DatabaseError::InvalidData, "The value is not JSON data." };
    return std::nullopt;
}
}

std::optional<DatabaseError> TreeValue::Normalize(Json& value, int baseDepth) { return NormalizeNode(value, baseDepth); }

// Refusing leading zeros gives each index one spelling, so "1" and "01" cannot claim the same
// slot.
bool TreeValue::IsArrayIndex(std::string_view key, std::size_t& index)
{
    // Ten digits at most: an array is never longer than the tree's children can be.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key.front() == '0'))
        return false;
    index = 0;
    for (char c : key) {
        if (c < '0' || c > '9')
            return false;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

namespace {
// Whether an object's own keys make it read as an array (its children aside).
bool ReadsAsArray(const Json& object)
{
    std::size_t largest = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::size_t index = 0;
        if (!TreeValue::IsArrayIndex(it.key(), index))
            return false;
        largest = std::max(largest, index);
    }
    // Keys 0 and 3 read as an array (3 < 4), keys 0 and 4 do not (4 < 4 fails). This also caps the
    // array at twice the number of children.
    return !object.empty() && largest < 2 * object.size();
}
}

bool TreeValue::ContainsArrays(const Json& value)
{
    if (!value.is_object())
        return false;
    if (ReadsAsArray(value))
        return true;
    for (const auto& child : value)
        if (ContainsArrays(child))
            return true;
    return false;
}

bool TreeValue::MakeArrays(Json& value)
{
    if (!value.is_object())
        return false;
    bool changed = false;
    for (auto& child : value)
        changed = MakeArrays(child) || changed;
    if (!ReadsAsArray(value))
        return changed;
    std::size_t largest = 0;
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::size_t index = 0;
        IsArrayIndex(it.key(), index);
        largest = std::max(largest, index);
    }
    // Slots without a key stay null: keys 0 and 2 give three elements with null in the middle.
    Json array(largest + 1, nullptr);
    for (auto it = value.begin(); it != value.end(); ++it) {
        std::size_t index = 0;
        IsArrayIndex(it.key(), index);
        array[index] = std::move(it.value());
    }
    value = std::move(array);
    return true;
}

std::optional<DatabaseError> TreeValue::TextError(std::string_view text)
{
    // The size is tested first, so an oversized text is refused without being scanned.
    if (text.size() > MaxStringBytes)
        return DatabaseError { DatabaseError::ValueTooLarge, "A text value is longer than 10 MB." };
    if (!Utf8::IsValid(text))
        return DatabaseError { DatabaseError::InvalidData, "A text value is not valid UTF-8." };
    return std::nullopt;
}

}
