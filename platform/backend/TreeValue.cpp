/*
 * Rewrites a JSON value from the leaves up into the form the tree stores. NormalizeNode calls
 * itself for each child, and the parent keeps only children that did not come back as null, so
 * emptiness travels upward: {"a":{"b":[]}} ends as null. The first error ends the walk.
 */
#include "platform/backend/TreeValue.h"

#include "platform/backend/DatabasePath.h"
#include "platform/backend/QueryOrdering.h"
#include "platform/core/Utf8.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace Platform {
namespace {
std::optional<DatabaseError> NormalizeNode(Json& value, int depth)
{
    if (value.is_array()) {
        Json object = Json::object();
        for (std::size_t i = 0; i < value.size(); ++i)
            QueryOrdering::AppendChild(object, std::to_string(i), std::move(value[i]));
        value = std::move(object);
    }
    if (value.is_object()) {
        // Depth counts levels from the root, so {"a":1} still fits at base depth 30 and is refused
        // at 31; an empty object passes, since it becomes null.
        if (depth + 1 > DatabasePath::MaxDepth && !value.empty())
            return DatabaseError { DatabaseError::InvalidPath, "The value is nested deeper than 31 levels." };
        Json kept = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (auto error = DatabasePath::KeyError(it.key()); !error.empty())
                return DatabaseError { DatabaseError::InvalidPath, error };
            Json child = std::move(it.value());
            if (auto error = NormalizeNode(child, depth + 1))
                return error;
            // The remaining index keys are not renumbered: [null,"x"] becomes {"1":"x"}.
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
    // Unsigned numbers become std::int64_t when they fit and double above that, so QueryOrdering
    // can read the integers as std::int64_t.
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

std::optional<DatabaseError> TreeValue::TextError(std::string_view text)
{
    // The size is in bytes, not characters, and exactly 10485760 still passes.
    if (text.size() > MaxStringBytes)
        return DatabaseError { DatabaseError::ValueTooLarge, "A text value is longer than 10 MB." };
    if (!Utf8::IsValid(text))
        return DatabaseError { DatabaseError::InvalidData, "A text value is not valid UTF-8." };
    return std::nullopt;
}

}
